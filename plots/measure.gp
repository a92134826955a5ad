# The occupation measure mu of the turnpike example in the (x, u) plane: the
# mass of every grid cell on a log colour scale, cells below 1e-4 blank; over
# it the example's optimal control (u = 0 while x rises to 1, u = 2 holding
# x = 1, then u = 0 up to x = 3) and the grid cells its trajectory crosses.
# Run from the run directory, after occlp:  gnuplot plots/measure.gp
set terminal pngcairo size 1200,900 font ",13"
set output "output/measure.png"

# output/mu.txt: one line per part of u, one column per part of x.
stats "output/mu.txt" matrix nooutput
nx = STATS_size_x
nu = STATS_size_y
x_max = 7.0
u_max = 3.0
dx = x_max / nx
du = u_max / nu

set title sprintf("Occupation measure {/Symbol m} of the turnpike example on a %d x %d grid\n{/*0.8 a marker at the centre of every cell with mass at least 1e-4}", nx, nu)
set xlabel "state x"
set ylabel "control u"
set xrange [0:x_max]
set yrange [-0.1:u_max + 0.1]
set logscale cb
set cbrange [1e-4:1]
set format cb "10^{%L}"
set cblabel "mass of the cell"
set palette defined (0 "#fff5c0", 0.4 "#f4a261", 0.75 "#d1495b", 1 "#5a0e24")
set key top right box opaque
set grid front lc rgb "#dddddd"

# The cells that output/vrai.pov marks: "object{ Superbox(t1,x1,u1,t2,x2,u2,g,r ) }"
# at the scale (5 t, x, 3 u), read with its punctuation turned into blanks.
trajectory = "< tr '(),' '   ' < output/vrai.pov"
trajectory_cell(c) = strcol(2) eq "Superbox" ? column(c) : NaN

# Every cell is drawn as a square marker at its centre, so that the cells of
# a fine grid stay visible: the trajectory's cells as open squares, then the
# cells with mass, filled, over them.
plot trajectory using ((trajectory_cell(4) + column(7)) / 2):((trajectory_cell(5) + column(8)) / 6) \
         with points pt 4 ps 2.0 lw 1.5 lc rgb "#1f5fd0" title "grid cells of the optimal trajectory", \
     "output/mu.txt" matrix using (($1 + 0.5) * dx):(($2 + 0.5) * du):($3 >= 1e-4 ? $3 : NaN) \
         with points pt 5 ps 1.3 lc palette notitle, \
     "-" using 1:2 with lines lc rgb "#1f5fd0" lw 2.5 dt 2 title "optimal control u*(x)", \
     "-" using 1:2 with points pt 7 ps 1.6 lc rgb "#1f5fd0" title "singular arc: x = 1, u = 2"
0 0
1 0

1 0
3 0
e
1 2
e
