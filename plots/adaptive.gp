# The adaptive relaxation of the turnpike example, from the data its run
# leaves in output/: on the left the cells of the final round over (x, u),
# and on each the mean control of the mass the last solve put there,
# coloured by that mass, with the example's optimal control; on the right the x-marginal of mu as the time spent below
# each x, against the exact time of the optimal trajectory: its density is
# 1/(1 + x) on [0, 3], with the atom 2 - 2 ln 2 of the singular arc at x = 1.
# The program's optimum is a vertex: a few masses whose moments match the
# trajectory's, so its staircase winds around the exact curve. Over both, the
# boxes of the validated simulation that proves the upper bound: the state's
# enclosure over each step against the time (for a monotone trajectory, the
# time spent below x).
# Run from the run directory, after occlp --method adaptive:  gnuplot plots/adaptive.gp
set terminal pngcairo size 1600,700 font ",12"
set output "output/adaptive.png"
set multiplot layout 1,2 title "Adaptive relaxation of the turnpike example" font ",15"

# output/adaptive_cells.txt: x0 x1 u0 u1 mass mean_control, one line per cell.
set title "cells of the final round, and the mean control on each, coloured by the cell's mass"
set xlabel "state x"
set ylabel "control u"
set xrange [0:7]
set yrange [-0.1:3.1]
set logscale cb
set cbrange [1e-6:1]
set format cb "10^{%L}"
set cblabel "mass of the cell"
set palette defined (0 "#fff5c0", 0.4 "#f4a261", 0.75 "#d1495b", 1 "#5a0e24")
set key bottom right box opaque
plot "output/adaptive_cells.txt" using (($1 + $2) / 2):(($3 + $4) / 2):1:2:3:4 \
         with boxxyerror fs empty lc rgb "#e4e4e4" lw 0.5 notitle, \
     "" using (($1 + $2) / 2):($5 >= 1e-6 ? $6 : NaN):5 with points pt 7 ps 1.2 lc palette notitle, \
     "-" using 1:2 with lines lc rgb "#1f5fd0" lw 2.5 dt 2 title "optimal control u*(x)", \
     "-" using 1:2 with points pt 6 ps 2.5 lw 2 lc rgb "#1f5fd0" title "singular arc: x = 1, u = 2"
0 0
1 0

1 0
3 0
e
1 2
e

# output/adaptive_marginal.txt: x0 x1 mass density below, one line per interval.
unset logscale cb
unset colorbox
set title "x-marginal of {/Symbol m}: time spent below x"
set xrange [0:3.5]
set yrange [0:2.1]
set ylabel "time"
set key bottom right box opaque
atom = 2 - 2 * log(2)
exact(x) = x < 1 ? log(1 + x) : x <= 3 ? log(2) + atom + log((1 + x) / 2) : 2
set samples 1000
set label 1 sprintf("atom at x = 1: 2 - 2 ln 2 = %.4f", atom) at 1.08, 1.0 tc rgb "#1f5fd0"
# output/turnpike_control.csv: t0,t1,u,x_lower,x_upper, one line per step.
plot "output/adaptive_marginal.txt" using 2:5 with steps lw 2 lc rgb "#d1495b" title "relaxation", \
     exact(x) with lines lw 2.5 lc rgb "#1f5fd0" dt 2 title "optimal trajectory", \
     "< tr ',' ' ' < output/turnpike_control.csv" skip 1 using (($4 + $5) / 2):(($1 + $2) / 2):4:5:1:2 \
         with boxxyerror fs transparent solid 0.25 lc rgb "#2a9d8f" title "trajectory of the upper bound's control, enclosed"
unset multiplot
