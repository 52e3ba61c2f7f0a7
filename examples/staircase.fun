# A for loop: the height adds up 1 + 2 + ... + n, n the integer part of
# |p| / 2, so the surface climbs in ever taller steps. The body of a for runs
# once before the test, so the if treats n = 0 on its own.
pgran = 100; qgran = 20;
main
n = abs(p) / 2 - frac(abs(p) / 2);
s = 0;
for (i = 1, i <= n, i += 1) s += i;
if (n < 1) z = 0; else z = s / 4;
