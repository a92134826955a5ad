# The adaptive relaxation of a problem of two states, from the data its run
# leaves in output/: the cells of the final round projected on the plane of
# the states (those of every control interval over a box drawn over one
# another), the empty ones outlined, those that carry mass filled and
# coloured by it; the optimal trajectory where it is known in closed form.
# Run from the run directory, after occlp solve FILE:
#   gnuplot -e "name='double_integrator'" plots/plane.gp
# (name: the problem's name, which picks the known trajectory; any other
# name draws the cells alone).
if (!exists("name")) name = "the problem"
set terminal pngcairo size 1000,800 font ",12"
set output "output/plane.png"

# output/adaptive_cells.txt: x0 x1 y0 y1 u0 u1 mass mean_control, one line per cell.
set title sprintf("Adaptive relaxation of %s: cells of the final round on the state plane, coloured by mass", name) font ",13" noenhanced
set xrange [*:*]
set yrange [*:*]
set xlabel "state x"
set ylabel "state y"
set logscale cb
set cbrange [1e-6:1]
set format cb "10^{%L}"
set cblabel "mass of the cell"
set palette defined (0 "#fff5c0", 0.4 "#f4a261", 0.75 "#d1495b", 1 "#5a0e24")
set key top right box opaque
set samples 400
sq3 = sqrt(3)
if (name eq "double_integrator") {
    # u = 6 - 12 t from rest at 0 to rest at 1 in time 1.
    known_x(t) = 3 * t**2 - 2 * t**3; known_y(t) = 6 * t - 6 * t**2
    known = "optimal trajectory: x = 3t^2 - 2t^3, y = 6t - 6t^2"
} else {
    if (name eq "linear_quadratic") {
        # The feedback u = -(x + sqrt(3) y) from (1, 0) over [0, 2].
        known_x(t) = exp(-sq3 * t) * (cos(t) + sq3 * sin(t)); known_y(t) = -2 * exp(-sq3 * t) * sin(t)
        known = "optimal trajectory: u = -(x + sqrt(3) y)"
    } else {
        known = ""
    }
}
# The cells, outlined, and those with mass filled; the known trajectory after them.
cells = '"output/adaptive_cells.txt" using (($1 + $2) / 2):(($3 + $4) / 2):1:2:3:4 with boxxyerror fs empty lc rgb "#d0d0d0" lw 0.5 notitle, "" using ($7 >= 1e-9 ? ($1 + $2) / 2 : NaN):(($3 + $4) / 2):1:2:3:4:7 with boxxyerror fs solid 0.9 noborder fc palette title "cells with mass"'
# The upper bound's trajectory, enclosed step by step (one control: its
# CSV's columns are t0, t1, u, then each state's lower and upper ends).
trajectory = sprintf("< tr ',' ' ' < output/%s_control.csv", name)
boxes = 'trajectory skip 1 using (($4 + $5) / 2):(($6 + $7) / 2):4:5:6:7 with boxxyerror fs transparent solid 0.35 noborder fc rgb "#2a9d8f" title "enclosed trajectory of the upper bound"'
have_trajectory = system(sprintf("test -s output/%s_control.csv && echo 1 || echo 0", name)) eq "1"
if (known eq "") {
    if (have_trajectory) {
        plot @cells, @boxes
    } else {
        plot @cells
    }
} else {
    if (have_trajectory) {
        plot @cells, @boxes, [t = 0:1] "+" using (known_x(t)):(known_y(t)) with lines lw 2.5 lc rgb "#1f5fd0" dt 2 title known
    } else {
        plot @cells, [t = 0:1] "+" using (known_x(t)):(known_y(t)) with lines lw 2.5 lc rgb "#1f5fd0" dt 2 title known
    }
}
