#!/usr/bin/env bash
# Part of ./test.sh: every seed once, then a short bounded fuzzing run.
exec "$(dirname "$0")/run.sh" 20
