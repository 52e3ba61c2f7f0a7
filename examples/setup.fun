# The setup part: statements before main run once, the rest for every grid
# point. Here the setup works out the centres of three hills once, and each
# grid point adds up the hills.
pmin = -8; pmax = 8; qmin = -8; qmax = 8;
pgran = 70; qgran = 70;
k = 2 * pi / 3;
a1 = 5 * cos(0); b1 = 5 * sin(0);
a2 = 5 * cos(k); b2 = 5 * sin(k);
a3 = 5 * cos(2 * k); b3 = 5 * sin(2 * k);
main
z = 5 * exp(-((p - a1) ^ 2 + (q - b1) ^ 2) / 6);
z += 4 * exp(-((p - a2) ^ 2 + (q - b2) ^ 2) / 6);
z += 3 * exp(-((p - a3) ^ 2 + (q - b3) ^ 2) / 6);
