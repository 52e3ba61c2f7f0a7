# A sphere: p is the longitude, q the latitude, r the radius.
pmin = 0; pmax = 6.2832; qmin = -1.5708; qmax = 1.5708;
pgran = 40; qgran = 20;
r = 8;
x = r * cos(q) * cos(p);
y = r * cos(q) * sin(p);
z = r * sin(q);
