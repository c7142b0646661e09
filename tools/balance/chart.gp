# The balance report's chart: gnuplot -c chart.gp DATA PNG
# Left: per stage, the clear rate and the mean shots to kill. Right: per run, the mean gold earned
# and the furthest stage cleared.
set terminal pngcairo size 1400,600 font ",11"
set output ARG2
set multiplot layout 1,2 title "holdfire balance"
set grid
set key top right
set xlabel "stage"
set ylabel "clear rate (%)"
set y2label "shots to kill"
set yrange [0:105]
set y2range [0:*]
set ytics nomirror
set y2tics
set title "difficulty curve"
plot ARG1 index 0 using 1:2 with linespoints lw 2 title "clear rate", \
     ARG1 index 0 using 1:($3 > 0 ? $3 : NaN) axes x1y2 with linespoints lw 2 title "shots to kill"
set xlabel "run"
set ylabel "gold earned in the run"
set y2label "furthest stage cleared"
set yrange [0:*]
set y2range [0:31]
set title "gold economy"
set key bottom right
plot ARG1 index 1 using 1:2 with linespoints lw 2 title "gold", \
     ARG1 index 1 using 1:3 axes x1y2 with linespoints lw 2 title "best stage"
unset multiplot
