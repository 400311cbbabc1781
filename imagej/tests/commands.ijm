// Runs every Falvoret command on the bundled hand trace and prints what
// ImageJ holds afterwards, one "name values..." line each, for
// imagej_commands.py to compare with the C exports' answers.
// Argument: the trace's CSV file.
setBatchMode(true);
trace = getArgument();
lines = split(File.openAsString(trace), "\n");
xs = newArray(0);
ys = newArray(0);
for (i = 0; i < lines.length; i++) {
    line = replace(lines[i], "[ \t\r]", "");
    if (line == "" || startsWith(line, "#")) continue;
    fields = split(line, ",");
    xs = Array.concat(xs, parseInt(fields[0]));
    ys = Array.concat(ys, parseInt(fields[1]));
}
newImage("cells", "8-bit black", 400, 360, 1);

function report(name) {
    getSelectionCoordinates(x, y);
    text = name + " " + selectionType();
    for (i = 0; i < x.length; i++) text = text + " " + x[i] + " " + y[i];
    print(text);
}

modes = newArray("point-by-point", "line-aa", "eliminate-self-cross");
for (m = 0; m < modes.length; m++) {
    makeSelection("freehand", xs, ys);
    run("Clean selection", "mode=" + modes[m]);
    report("clean-" + modes[m]);
}
// The trace the last clean replaced comes back as ImageJ's previous selection.
run("Restore Selection");
report("restore");

makeSelection("freehand", xs, ys);
run("Clear Results");
run("Measure pixel area");
print("measure " + nResults + " " + getResult("Area", 0) + " " + getResult("Pixel area", 0));

makeSelection("freehand", xs, ys);
run("Rotate selection by drag", "center_x=200 center_y=180 start_x=300 start_y=180 end_x=200 end_y=250");
report("rotate");
