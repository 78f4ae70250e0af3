#!/usr/bin/env bash
# tools/setup's wait for the package lock. The script runs with stand-ins for apt-get,
# dpkg-query and sudo first on PATH (one package missing) and with its lock files under a
# folder of this test's (ZV_APT_LOCK_ROOT), which zv_hold_lock locks as apt and dpkg do. The
# apt-get stand-in fails at once with exit 100 while another process holds one of the locks,
# as apt does, and otherwise notes its call. Nothing here needs root or touches the real locks.
#
# Checks go by the order of events (the lock released, each apt-get call) and by generous
# bounds, never by how fast the script reacts: the machine may be busy.
#
# Usage: setup_lock_wait_test.sh PATH_OF_zv_hold_lock
set -uo pipefail
export LC_ALL=C
hold=$(realpath "$1")
setup=$(cd "$(dirname "$0")/../.." && pwd)/tools/setup

# /proc/locks writes a device as two hex digits each for major and minor; a folder on a device
# with one of them below 0x10 (an ext4 root on fe:00, a tmpfs on 00:1b) shows whether the
# script pads them as well.
work=""
for place in "${TMPDIR:-/tmp}" /dev/shm; do
  [ -d "$place" ] && [ -w "$place" ] || continue
  read -r major minor < <(stat -c '%Hd %Ld' "$place")
  if [ "$major" -lt 16 ] || [ "$minor" -lt 16 ]; then
    work=$(mktemp -d "$place/zv_setup_lock.XXXXXX")
    break
  fi
done
if [ -z "$work" ]; then
  work=$(mktemp -d)
  echo "NOTE: no folder at hand on a device numbered below 0x10: the padding of device numbers goes unchecked"
fi

holders=()
setup_pid=""
output=()
cleanup() {
  local pid
  for pid in "${holders[@]}" $(cat "$work/sneaked.pid" 2>/dev/null); do kill "$pid" 2>/dev/null; done
  [ -n "$setup_pid" ] && kill "$setup_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

root=$work/root
frontend=$root/var/lib/dpkg/lock-frontend
dpkg_lock=$root/var/lib/dpkg/lock
lists=$root/var/lib/apt/lists/lock
archives=$root/var/cache/apt/archives/lock
mkdir -p "$root/var/lib/dpkg" "$root/var/lib/apt/lists" "$root/var/cache/apt/archives" "$work/bin"
touch "$frontend" "$dpkg_lock" "$lists" "$archives"
events=$work/events

cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query -W -f='${Status}' PACKAGE: all is installed but ccache.
[ "${!#}" = ccache ] && exit 1
printf 'install ok installed'
EOF
cat >"$work/bin/sudo" <<'EOF'
#!/usr/bin/env bash
exec "$@"
EOF
# With ZV_TEST_SNEAK set, the first call first has another process lock that file, as if
# another tool took it between the script's look and apt's own attempt.
cat >"$work/bin/apt-get" <<EOF
#!/usr/bin/env bash
if [ -n "\${ZV_TEST_SNEAK:-}" ] && mkdir "$work/sneaked" 2>/dev/null; then
  mkfifo "$work/sneak.fifo"
  "$hold" "\$ZV_TEST_SNEAK" </dev/null >"$work/sneak.fifo" 2>>"$work/sneak.err" &
  echo \$! >"$work/sneaked.pid"
  read -r -t 60 line <"$work/sneak.fifo"
fi
if ! "$hold" --check "$frontend" "$dpkg_lock" "$lists" "$archives"; then
  echo "apt-get \$* (lock held)" >>"$events"
  exit 100
fi
echo "apt-get \$*" >>"$events"
EOF
chmod +x "$work/bin/"*

failures=0
case_failed=""
fail() {
  echo "  FAILED: $*"
  case_failed=1
}

# Starts a process that holds fcntl locks on the files; its pid in holder.
hold_locks() {
  local line
  rm -f "$work/holder.fifo"
  mkfifo "$work/holder.fifo"
  "$hold" "$@" </dev/null >"$work/holder.fifo" &
  holder=$!
  holders+=("$holder")
  read -r -t 60 line <"$work/holder.fifo"
  [ "$line" = locked ] || { fail "could not lock $*"; return 1; }
}

# Ends a holder, and so frees its locks, noting when in the events.
release() {
  local i
  echo released >>"$events"
  kill "$1"
  wait "$1" 2>/dev/null
  for i in "${!holders[@]}"; do [ "${holders[i]}" = "$1" ] && unset 'holders[i]'; done
  [ "$(cat "$work/sneaked.pid" 2>/dev/null)" = "$1" ] && rm -f "$work/sneaked.pid"
}

# Runs tools/setup in the background with the stand-ins and at most $1 seconds of waiting;
# its output, stderr included, is read line by line from fd out.
start_setup() {
  : >"$events"
  output=()
  rm -f "$work/out.fifo"
  mkfifo "$work/out.fifo"
  started=$EPOCHREALTIME
  PATH="$work/bin:$PATH" ZV_APT_LOCK_ROOT="$root" ZV_APT_LOCK_WAIT="$1" "$setup" >"$work/out.fifo" 2>&1 &
  setup_pid=$!
  exec {out}<"$work/out.fifo"
}

# Reads the output up to a line matching the pattern (1 when the output ends first).
next_line() {
  local line
  while IFS= read -r -t 120 -u "$out" line; do
    output+=("$line")
    [[ $line == $1 ]] && return 0
  done
  fail "no line \"$1\" in the output"
  return 1
}

# The first line that says the script waits must name the holder, as the argument does.
expect_waiting() {
  next_line "Waiting for *" || return
  [ "${output[-1]}" = "$1" ] || fail "the script said \"${output[-1]}\" where \"$1\" was expected"
}

# Reads the rest of the output and waits for the script: its exit status in status, the
# seconds it ran in elapsed.
finish_setup() {
  local line rc
  while :; do
    IFS= read -r -t 120 -u "$out" line
    rc=$?
    [ $rc -eq 0 ] || break
    output+=("$line")
  done
  [ $rc -eq 1 ] && [ -n "$line" ] && output+=("$line")
  [ $rc -gt 128 ] && { fail "the script still ran after two minutes of silence"; kill "$setup_pid"; }
  exec {out}<&-
  wait "$setup_pid"
  status=$?
  setup_pid=""
  elapsed=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
}

# The events, one a line, must match the patterns in order.
expect_events() {
  local got=() i
  mapfile -t got <"$events"
  if [ ${#got[@]} -eq $# ]; then
    for ((i = 0; i < $#; i++)); do
      local want=${*:i+1:1}
      [[ ${got[i]} == $want ]] || break
    done
    [ $i -eq $# ] && return 0
  fi
  fail "events were:$(printf '\n    %s' "${got[@]}")
  where these were expected:$(printf '\n    %s' "$@")"
}

run_case() {
  local name=$1
  shift
  case_failed=""
  echo "case: $name"
  "$@"
  if [ -n "$case_failed" ]; then
    failures=$((failures + 1))
    printf '  output of tools/setup:\n'
    printf '    %s\n' "${output[@]}"
  fi
}

waiting=(released "apt-get -o DPkg::Lock::Timeout=* update -qq"
         "apt-get -o DPkg::Lock::Timeout=* install -y -qq --no-install-recommends ccache")

# The lock held from the start: the script says who holds it, runs no apt-get while it is
# held, and goes on once it is freed.
waits_while_held() {
  hold_locks "$1" || return
  start_setup 300
  expect_waiting "Waiting for the package lock held by process $holder (zv_hold_lock)..."
  [ -s "$events" ] && fail "apt-get ran while the lock was held"
  release "$holder"
  finish_setup
  [ "$status" -eq 0 ] || fail "exit status $status where 0 was expected"
  expect_events "${waiting[@]}"
}

# Held for longer than the limit: the script gives up with the holder named and a non-zero
# exit, and not before the limit (it counts whole seconds: more than 7 of 8 from its start).
gives_up_after_the_limit() {
  hold_locks "$lists" || return
  start_setup 8
  expect_waiting "Waiting for the package lock held by process $holder (zv_hold_lock)..."
  finish_setup
  release "$holder"
  [ "$status" -ne 0 ] || fail "exit status 0 while the lock was still held"
  local gave_up="Gave up after 8 s: the package lock is still held by process $holder (zv_hold_lock)."
  printf '%s\n' "${output[@]}" | grep -qxF "$gave_up" || fail "no line \"$gave_up\""
  awk -v e="$elapsed" 'BEGIN { exit !(e >= 7) }' || fail "gave up after ${elapsed} s of a limit of 8 s"
  expect_events released
}

# A lock taken between the script's look and apt's attempt: apt-get fails with 100, the script
# waits for that lock and tries again.
tries_again() {
  local pid
  export ZV_TEST_SNEAK=$lists
  start_setup 300
  unset ZV_TEST_SNEAK
  next_line "Waiting for *" || return
  pid=$(cat "$work/sneaked.pid")
  [ "${output[-1]}" = "Waiting for the package lock held by process $pid (zv_hold_lock)..." ] ||
    fail "the script said \"${output[-1]}\" where process $pid (zv_hold_lock) holds the lock"
  release "$pid"
  finish_setup
  [ "$status" -eq 0 ] || fail "exit status $status where 0 was expected"
  expect_events "apt-get -o DPkg::Lock::Timeout=* update -qq (lock held)" "${waiting[@]}"
}

# Nothing held: no wait at all.
goes_straight_on() {
  start_setup 300
  finish_setup
  [ "$status" -eq 0 ] || fail "exit status $status"
  printf '%s\n' "${output[@]}" | grep -q Waiting && fail "waited for a lock nobody held"
  expect_events "${waiting[@]:1}"
}

run_case "nothing held" goes_straight_on
run_case "dpkg frontend lock held" waits_while_held "$frontend"
run_case "dpkg lock held" waits_while_held "$dpkg_lock"
run_case "package lists lock held" waits_while_held "$lists"
run_case "archives lock held" waits_while_held "$archives"
run_case "held past the limit" gives_up_after_the_limit
run_case "lock taken before apt's attempt" tries_again

if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
