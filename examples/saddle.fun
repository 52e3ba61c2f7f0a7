# A saddle (hyperbolic paraboloid): it rises along p and falls along q.
z = (p * p - q * q) / 10;
