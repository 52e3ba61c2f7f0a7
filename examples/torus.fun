# A torus: a ring with a round cross section, drawn as a parametric surface.
# p goes once around the ring, q once around the tube. Setting x and y as
# well as z lets a program draw any shape, not just a height over the grid.
pmin = 0; pmax = 6.2832; qmin = 0; qmax = 6.2832;
pgran = 48; qgran = 24;
big = 7;      # radius of the ring
small = 3;    # radius of the tube
main
x = (big + small * cos(q)) * cos(p);
y = (big + small * cos(q)) * sin(p);
z = small * sin(q);
