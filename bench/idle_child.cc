// The child of the launch-overhead benchmark: exits at once with 0, whatever
// its arguments.
int wmain() { return 0; }
