# A growing spiral over time: a do ... while loop winds a shell whose turns
# get wider; as t runs from 0 to tmax the shell turns around its axis.
tmax = 32;
pmin = 0; pmax = 12.5664; qmin = 0; qmax = 6.2832;
pgran = 90; qgran = 16;
main
g = 1;
k = 0;
do { g *= 1.12; k += 1; } while (k < p);   # g grows with the angle p
r = g * 0.6;
w = p + t * pi / 16;
x = (g + r * cos(q)) * cos(w);
y = (g + r * cos(q)) * sin(w);
z = r * sin(q) + p;
