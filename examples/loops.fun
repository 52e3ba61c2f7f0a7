# Loops and conditions: the Mandelbrot set as a landscape. For every grid
# point the while loop iterates w = w * w + c and counts the steps until w
# leaves the circle of radius 2; the if flattens the points inside the set.
pmin = -2.2; pmax = 0.8; qmin = -1.5; qmax = 1.5;
pgran = 90; qgran = 90;
scale = 4;
main
a = 0; b = 0; n = 0;
while (n < 25 && a * a + b * b < 4) {
  h = a * a - b * b + p;
  b = 2 * a * b + q;
  a = h;
  n += 1;
}
if (n >= 25) z = 0; else z = sqrt(n) * 0.7;
