# A Klein bottle in its figure-eight form: a closed surface without an inside
# or an outside. Its tube crosses itself, as every Klein bottle in our
# three dimensions must.
pmin = 0; pmax = 6.2832; qmin = 0; qmax = 6.2832;
pgran = 60; qgran = 30;
a = 3;
main
h = a + cos(p / 2) * sin(q) - sin(p / 2) * sin(2 * q);
x = 2 * h * cos(p);
y = 2 * h * sin(p);
z = 2 * (sin(p / 2) * sin(q) + cos(p / 2) * sin(2 * q));
