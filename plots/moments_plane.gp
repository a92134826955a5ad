# The moment method on a problem of two states, from the data its run
# leaves in output/: the proved lower bound W(0, x, y) of the value function
# at the start time over the first two states' box (further states at the
# middle of their initial box), as a heat map with its contour lines. Every
# admissible trajectory from (x, y) at t = 0 costs at least W there.
# Run from the run directory, after occlp solve FILE --method moments:
#   gnuplot -e "name='linear_quadratic'" plots/moments_plane.gp
if (!exists("name")) name = "problem"
set terminal pngcairo size 1000,800 font ",12"
set output "output/moments_plane.png"
set title sprintf("%s: the proved lower bound W(0, x, y) of the value function (moment method)", name) noenhanced
set xlabel "first state"
set ylabel "second state"
set cblabel "W(0, x, y)"
set palette defined (0 "#1d3557", 0.35 "#457b9d", 0.6 "#a8dadc", 0.8 "#f1c453", 1 "#e63946")
set contour base
set cntrparam levels 12
unset surface
set view map
set table "output/moments_contours.txt"
splot "output/moments_value.txt" using 1:2:3 with lines
unset table
unset contour
set autoscale xfix
set autoscale yfix
# Over it, the upper bound's trajectory enclosed step by step (its CSV's
# columns: t0, t1, the controls, then each state's lower and upper ends).
if (!exists("controls")) controls = 1
x0 = 3 + controls
trajectory = sprintf("< tr ',' ' ' < output/%s_control.csv", name)
if (system(sprintf("test -s output/%s_control.csv && echo 1 || echo 0", name)) eq "1") {
    plot "output/moments_value.txt" using 1:2:3 with image notitle, \
         "output/moments_contours.txt" using 1:2 with lines lc rgb "#ffffff" lw 1 notitle, \
         trajectory skip 1 using ((column(x0) + column(x0 + 1)) / 2):((column(x0 + 2) + column(x0 + 3)) / 2):(column(x0)):(column(x0 + 1)):(column(x0 + 2)):(column(x0 + 3)) \
             with boxxyerror fs solid 0.8 noborder fc rgb "#000000" title "trajectory of the upper bound's control, enclosed"
} else {
    plot "output/moments_value.txt" using 1:2:3 with image notitle, \
         "output/moments_contours.txt" using 1:2 with lines lc rgb "#ffffff" lw 1 notitle
}
