# The moment method on the turnpike example, from the data its run leaves in
# output/: the proved lower bound W(t, x) of the value function, the dual
# polynomial of the last order's SDP. Every admissible trajectory from (t, x)
# costs at least W(t, x); along the optimal trajectory W meets the true
# cost-to-go. On the left W over [0, 2] x [0, 7] with the optimal
# trajectory (x = e^t - 1 up to x = 1 at t = ln 2, the singular arc x = 1
# until 2 - ln 2, then x = 2 e^(t - 2 + ln 2) - 1 up to 3); on the right W
# against x at five times, with the optimal trajectory's cost-to-go at
# each (the known cost 9 - 8 ln 2 less what the trajectory spent so far).
# Run from the run directory, after occlp --method moments:  gnuplot plots/moments.gp
set terminal pngcairo size 1600,700 font ",12"
set output "output/moments.png"
set multiplot layout 1,2 title "Moment method on the turnpike example: the proved lower bound W(t, x) of the value function" font ",15"

a = log(2.0)
b = 2.0 - log(2.0)
xstar(t) = t < a ? exp(t) - 1 : t < b ? 1.0 : 2 * exp(t - b) - 1
spent(t) = t < a ? exp(t) - 1 - t : t < b ? 1 - a + 3 * (t - a) : 1 - a + 3 * (b - a) + 2 * (exp(t - b) - 1) - (t - b)
togo(t) = 9 - 8 * log(2.0) - spent(t)

# output/moments_value.txt: t x W on a 101 x 101 grid, a blank line after each t.
set title "W(t, x)"
set xlabel "time t"
set ylabel "state x"
set xrange [0:2]
set yrange [0:7]
set cblabel "W(t, x)"
set palette defined (0 "#1d3557", 0.35 "#457b9d", 0.6 "#a8dadc", 0.8 "#f1c453", 1 "#e63946")
set samples 400
# output/turnpike_control.csv: t0,t1,u,x_lower,x_upper per validated step of
# the upper bound's control.
plot "output/moments_value.txt" using 1:2:3 with image notitle, \
     xstar(x) with lines lc rgb "#ffffff" lw 3 title "optimal trajectory", \
     "< tr ',' ' ' < output/turnpike_control.csv" skip 1 using (($1 + $2) / 2):(($4 + $5) / 2):1:2:4:5 \
         with boxxyerror fs solid 0.9 noborder fc rgb "#000000" title "upper bound's trajectory, enclosed"

set title "W(t, .) at five times, and the optimal trajectory's cost-to-go"
set xlabel "state x"
set ylabel "W(t, x)"
set xrange [0:7]
set autoscale y
set key below horizontal
unset colorbox
plot for [k = 0:4] "output/moments_value.txt" every :::(25 * k)::(25 * k) using 2:3 with lines lw 2 \
         title sprintf("t = %.1f", 0.5 * k), \
     "+" using (xstar(0.5 * int($0))):(togo(0.5 * int($0))) every ::0::4 with points pt 7 ps 2 lc rgb "#000000" \
         title "cost-to-go on the optimal trajectory"
unset multiplot
