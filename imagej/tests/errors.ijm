// One command that cannot run, named by the argument; in batch mode it must
// say why on the log and end the macro instead of waiting on a dialog.
which = getArgument();
if (which != "no-image") newImage("cells", "8-bit black", 100, 100, 1);
if (which == "no-image") {
    run("Measure pixel area");
} else if (which == "no-selection") {
    run("Clean selection", "mode=point-by-point");
} else if (which == "line") {
    makeLine(1, 1, 50, 50);
    run("Measure pixel area");
} else if (which == "wide-box") {
    makeSelection("polygon", newArray(-2147483648, 2147483647, 0), newArray(0, 0, 5));
    run("Clean selection", "mode=point-by-point");
} else if (which == "drag-at-centre") {
    makeSelection("polygon", newArray(10, 60, 55, 12), newArray(10, 12, 58, 50));
    run("Rotate selection by drag", "center_x=30 center_y=30 start_x=30 start_y=30 end_x=40 end_y=30");
}
print("the macro went on");
