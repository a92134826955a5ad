# The mu masses of a small solved program: one matrix row per part of u.
set terminal png size 640,480
set output 'mu.png'
set xlabel 'x cell'
set ylabel 'u cell'
set title 'mu masses'
set autoscale fix
plot 'mu.txt' matrix with image notitle
