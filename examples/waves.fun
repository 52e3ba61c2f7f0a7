# Waves over time: tmax gives the chart a time bar from 0 to tmax, and t is
# the step it shows. Press Animate to watch two waves run across each other.
tmax = 40;
pmin = -10; pmax = 10; qmin = -10; qmax = 10;
main
z = 2 * sin(p / 2 - t * pi / 20) + 1.5 * cos(q / 3 + t * pi / 10);
