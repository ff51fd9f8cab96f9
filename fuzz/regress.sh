#!/usr/bin/env bash
# Part of ./test.sh: every seed once through each target, then a short bounded fuzzing run of
# each, with the per-input time-out of run.sh.
exec "$(dirname "$0")/run.sh" 20
