# A Moebius strip: a band with a half twist, so it has only one side.
# p goes around the band, q across it; the band turns by p / 2 on the way.
pmin = 0; pmax = 6.2832; qmin = -3; qmax = 3;
pgran = 60; qgran = 8;
main
w = 8 + q * cos(p / 2);
x = w * cos(p);
y = w * sin(p);
z = q * sin(p / 2);
