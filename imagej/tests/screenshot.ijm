// Shows the hand trace (as an overlay) and its cleaned selection on a generated image in ImageJ's
// window and saves a capture of the screen. Argument: "TRACE_CSV|PNG".
args = split(getArgument(), "|");
lines = split(File.openAsString(args[0]), "\n");
xs = newArray(0);
ys = newArray(0);
for (i = 0; i < lines.length; i++) {
    line = replace(lines[i], "[ \t\r]", "");
    if (line == "" || startsWith(line, "#")) continue;
    fields = split(line, ",");
    xs = Array.concat(xs, parseInt(fields[0]));
    ys = Array.concat(ys, parseInt(fields[1]));
}
newImage("hand trace (cyan) and its cleaned selection (yellow)", "8-bit ramp", 400, 360, 1);
setLocation(20, 120);
run("In [+]");
makeSelection("freehand", xs, ys);
Overlay.addSelection("cyan");
run("Clean selection", "mode=point-by-point");
wait(1500);
run("Capture Screen");
saveAs("PNG", args[1]);
print("screenshot " + getWidth() + " " + getHeight());
close("*");
run("Quit");
