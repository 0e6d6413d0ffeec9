#!/usr/bin/env bash
echo "Hello from $0 with arguments: $*"
