# Settings directives: a finer grid (pgran, qgran), a smaller range of p and
# q (pmin ... qmax), and a base grid whose side stands for 6 units (scale),
# centred at height 1 (zmid). They take effect while the program compiles.
pgran = 100; qgran = 100;
pmin = -3; pmax = 3; qmin = -3; qmax = 3;
scale = 6;
zmid = 1;
main
z = 3 * exp(-(p * p + q * q) / 2) * cos(2 * p) * cos(2 * q);
