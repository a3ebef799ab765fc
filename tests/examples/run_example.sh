#!/bin/sh
# run_example.sh PWSIM COMMAND...: starts the demo line, runs COMMAND with
# the line's path as its last argument, and checks that it found the
# transducer at 01 and printed the three phases and the frequency.
set -eu
pwsim=$1
shift
dir=$(mktemp -d)
link=$dir/line
"$pwsim" --demo --link "$link" >"$dir/pwsim.out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$dir"' EXIT
i=0
while [ ! -e "$link" ] && [ $i -lt 200 ]; do
  sleep 0.05
  i=$((i + 1))
done
"$@" "$link" >"$dir/out"
cat "$dir/out"
grep -q '^transducer 5309-17 at address 01, serial number [0-9]*, 9600 baud$' "$dir/out"
for phase in A B C; do grep -q "^phase $phase: I=[0-9.-]* A U=[0-9.-]* V P=" "$dir/out"; done
grep -q '^frequency: [0-9]*\.[0-9]* Hz$' "$dir/out"
