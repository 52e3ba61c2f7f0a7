# A ripple on a pond: a wave running out from the centre that dies away.
# r is the distance of the grid point (p, q) from the middle.
pgran = 80; qgran = 80;
main
r = sqrt(p * p + q * q);
z = 6 * cos(r) * exp(-(r / 6));
