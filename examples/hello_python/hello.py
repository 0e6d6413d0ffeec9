import sys

print("Hello from", sys.argv[0], "with arguments", sys.argv[1:])
