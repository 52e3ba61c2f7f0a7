# A helicoid: a spiral staircase surface, swept by a line that turns as it
# climbs. p is the angle (two full turns), q the distance from the axis.
pmin = -6.2832; pmax = 6.2832; qmin = -7; qmax = 7;
pgran = 80; qgran = 12;
main
x = q * cos(p);
y = q * sin(p);
z = p;
