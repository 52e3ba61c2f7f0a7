# An egg crate: the product of two waves, a height field on the plain grid.
pgran = 80; qgran = 80;
z = 2 * sin(p / 1.5) * cos(q / 1.5);
