# The terminal measure nu of the turnpike example: its mass on every cell of
# the state grid, against the exact terminal state x(2) = 3 of the optimal
# trajectory. Run from the run directory, after occlp:  gnuplot plots/terminal.gp
set terminal pngcairo size 1200,900 font ",13"
set output "output/terminal.png"

# output/nu.txt: "x_lower x_upper mass" for every cell.
stats "output/nu.txt" using 3 nooutput
set title sprintf("Terminal measure {/Symbol n} of the turnpike example (%d cells, total mass %.6g)", \
                  STATS_records, STATS_sum)
set xlabel "state x at the final time t = 2"
set ylabel "mass of the cell"
set xrange [0:7]
set yrange [0:1.1]
set key top right box opaque
set grid ytics lc rgb "#dddddd"
set style fill solid 0.85 border lc rgb "#5a0e24"
set arrow from 3, graph 0 to 3, graph 1 nohead lc rgb "#1f5fd0" lw 2 dt 2 front
set label "exact terminal state x(2) = 3" at 3.08, graph 0.93 tc rgb "#1f5fd0"

plot "output/nu.txt" using (($1 + $2) / 2):3:($2 - $1) with boxes lc rgb "#d1495b" title "mass of {/Symbol n} per cell"
