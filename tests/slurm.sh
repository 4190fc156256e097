#!/usr/bin/env bash
# The frames of a clip as a Slurm array job, as docs/frames.md shows it: the guide's batch script,
# its submission and its steps for failed tasks, taken from the guide's own text (both languages
# must hold the same), run on a one-node Slurm cluster of this test's own. Every composite must be
# byte for byte the one a local run makes; a frame cut short must end its task with exit status 1,
# which sacct records and the guide's rerun step finds and submits again.
#
#   tests/slurm.sh [--if-present] BLUEKEY
#
# The cluster lives in a temporary folder and is stopped and removed at the end: munged with a key
# and socket of its own, a MariaDB server on a socket in a folder only this user can enter (for
# slurmdbd, which keeps the accounting that sacct reads), slurmdbd, slurmctld and slurmd on free
# ports of 127.0.0.1, all configured by files under the folder (SLURM_CONF points there); nothing
# under /etc is read or written. Needs Debian's slurm-wlm, slurmdbd, munge and mariadb-server-core.
# With --if-present, a machine that lacks one of them, or where a daemon cannot start, skips the
# test (status 77) and says why.
set -euo pipefail
ifPresent=0
if [ "${1:-}" = --if-present ]; then
  ifPresent=1
  shift
fi
[ $# = 1 ] || { echo "usage: $0 [--if-present] BLUEKEY" >&2; exit 2; }
bluekey=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
examples=$root/examples

missing() {
  if [ $ifPresent = 1 ]; then
    echo "skipped: $*"
    # Where CTest runs it, its note says why after the tests.
    [ -z "${BLUEKEY_TEST_NOTE:-}" ] || echo "skipped: $*" >"$BLUEKEY_TEST_NOTE"
    exit 77
  fi
  echo "$*" >&2
  exit 1
}
fail() {
  echo "$*" >&2
  exit 1
}
program() {
  command -v "$1" 2>/dev/null || { [ ! -x "/usr/sbin/$1" ] || echo "/usr/sbin/$1"; }
}
for tool in munged slurmctld slurmd slurmdbd mariadbd; do
  [ -n "$(program $tool)" ] || missing "no $tool (Debian: munge, slurm-wlm, slurmdbd, mariadb-server-core)"
done
for tool in munge unmunge sbatch squeue sacct sacctmgr sinfo scancel; do
  command -v $tool >/dev/null || missing "no $tool (Debian: munge, slurm-wlm)"
done

# munged wants every folder above its socket open to all; the folders under it that hold secrets
# (the key, the database) are the user's alone.
work=$(mktemp -d "${TMPDIR:-/tmp}/bluekey-slurm.XXXXXX")
chmod 755 "$work"
mkdir -p "$work/etc" "$work/log" "$work/state" "$work/spool" "$work/munge"
mkdir -m 700 "$work/key" "$work/db"
export SLURM_CONF=$work/etc/slurm.conf
pids=()
cleanup() {
  # The jobs still queued or running first (the cluster is the test's own, so they are the test's),
  # so that no task outlives the cluster; then the daemons, the last started first. A task's
  # slurmstepd keeps a socket in the spool folder until it has ended.
  if [ -f "$work/slurmctld.pid" ]; then
    local queued
    mapfile -t queued < <(squeue -h -o %A 2>/dev/null || true)
    [ ${#queued[@]} = 0 ] || scancel "${queued[@]}" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
      [ -n "$(squeue -h -o %A 2>/dev/null)" ] || compgen -G "$work/spool/${host}_*" >/dev/null || break
      sleep 0.1
    done
  fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The guide's code blocks: its batch script (the block that starts with #!/bin/bash and holds
# #SBATCH lines), the submission (sbatch --array=0-...), the steps that find the failed tasks
# (sacct -j ... -o JobID,State,ExitCode) and that submit them again (failed=$(sacct ...)). Each
# must be there once, the same in both languages.
blocks() {
  awk -v dir="$2" '
    /^(```|~~~)/ {
      if (code) { code = 0; capture = 0 } else { code = 1; capture = ($0 == "```sh"); n++ }
      next
    }
    capture { print > (dir "/" n ".sh") }' "$1"
}
block() {
  local dir=$1 what=$2 pattern=$3 found
  found=$(grep -l -E -e "$pattern" "$dir"/*.sh || true)
  [ -n "$found" ] && [ "$(wc -l <<<"$found")" = 1 ] ||
    fail "$dir: not one code block of docs/frames that holds $what"
  cat "$found"
}
for language in en ja; do
  mkdir "$work/$language"
  doc=$root/docs/frames.md
  [ $language = en ] || doc=$root/docs/frames.ja.md
  blocks "$doc" "$work/$language"
  script=$(block "$work/$language" 'the batch script' '^#SBATCH ')
  [ "$(head -n 1 <<<"$script")" = '#!/bin/bash' ] || fail "$doc: the batch script does not start with #!/bin/bash"
  printf '%s\n' "$script" >"$work/$language.script"
  block "$work/$language" 'the submission' 'sbatch --parsable --array=0-' >"$work/$language.submit"
  block "$work/$language" 'the steps that find the failed tasks' 'sacct -j .* -o JobID,State,ExitCode' >"$work/$language.find"
  block "$work/$language" 'the step that submits them again' '^failed=\$\(sacct' >"$work/$language.rerun"
done
for part in script submit find rerun; do
  cmp -s "$work/en.$part" "$work/ja.$part" ||
    fail "docs/frames.md and docs/frames.ja.md differ in the Slurm $part: $(diff "$work/en.$part" "$work/ja.$part")"
done
name=$(grep -o -E '[A-Za-z0-9_.-]+\.sbatch' "$work/en.submit" | head -n 1)
[ -n "$name" ] || fail "the guide's submission names no .sbatch file"
# Blocks of 3 frames instead of the guide's 100, so that 7 frames make three tasks, the last one
# short.
sed -E 's/^block=[0-9]+$/block=3/' "$work/en.submit" >"$work/submit"
grep -q -x 'block=3' "$work/submit" || fail "the guide's submission sets no block=N on a line of its own"

# Waits until a daemon answers: runs the command given until it succeeds. If the daemon ends first,
# or does not answer within a minute, it cannot run here: the test says so and what its log says.
answers() {
  local name=$1 pid=$2 log=$3 deadline=$((SECONDS + 60))
  shift 3
  while true; do
    "$@" >/dev/null 2>&1 && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      tail -n 20 "$log" >&2 || true
      missing "$name did not start: $(grep . "$log" | tail -n 1)"
    fi
    if [ $SECONDS -ge $deadline ]; then
      tail -n 20 "$log" >&2 || true
      missing "$name did not answer within 60 s: $(grep . "$log" | tail -n 1)"
    fi
    sleep 0.1
  done
}

# Free ports on the loopback, as the kernel hands them out.
read -r ctldPort slurmdPort dbdPort < <(/usr/bin/env python3 -c '
import socket
socks = [socket.socket() for _ in range(3)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))' 2>/dev/null ||
  echo "$((20000 + RANDOM % 10000)) $((30000 + RANDOM % 10000)) $((40000 + RANDOM % 10000))")
host=$(uname -n)
host=${host%%.*}
user=$(id -un)
memory=$(free -m | awk '/^Mem:/ { print $2 }')

# munge, which signs what the daemons and commands say to one another.
head -c 1024 /dev/urandom >"$work/key/munge.key"
chmod 600 "$work/key/munge.key"
munge=$work/munge/munge.socket
"$(program munged)" --foreground --key-file="$work/key/munge.key" --socket="$munge" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  --log-file="$work/log/munged.log" >"$work/log/munged.out" 2>&1 &
pids+=($!)
answers munged $! "$work/log/munged.out" bash -c 'munge -S "$1" -n | unmunge -S "$1"' - "$munge"

# MariaDB for slurmdbd: reached only through its socket in the user's own folder, so that no one
# else can, and without privilege tables (a fresh, empty server).
"$(program mariadbd)" --no-defaults --datadir="$work/db" --socket="$work/db/mysqld.sock" \
  --pid-file="$work/db/mariadbd.pid" --skip-networking --skip-grant-tables --user="$user" \
  --innodb-buffer-pool-size=16M --log-error="$work/log/mariadbd.log" >/dev/null 2>&1 &
pids+=($!)
answers mariadbd $! "$work/log/mariadbd.log" grep -q 'ready for connections' "$work/log/mariadbd.log"

cat >"$work/etc/slurmdbd.conf" <<CONFIG
DbdHost=localhost
DbdAddr=127.0.0.1
DbdPort=$dbdPort
SlurmUser=$user
AuthType=auth/munge
AuthInfo=socket=$munge
PidFile=$work/slurmdbd.pid
LogFile=$work/log/slurmdbd.log
StorageType=accounting_storage/mysql
StorageHost=localhost
StorageLoc=bluekey_accounting
CONFIG
chmod 600 "$work/etc/slurmdbd.conf"
cat >"$work/etc/slurm.conf" <<CONFIG
ClusterName=bluekeytest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctldPort
SlurmdPort=$slurmdPort
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$munge
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=127.0.0.1
AccountingStoragePort=$dbdPort
AccountingStoragePass=$munge
MpiDefault=none
MailProg=/bin/true
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
# A test's few tasks start as soon as a CPU is free, not after a pause meant for many submissions.
SchedulerParameters=batch_sched_delay=0
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=bluekey Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONFIG

# slurmdbd reads slurmdbd.conf beside SLURM_CONF; the database client library finds the server's
# socket by MYSQL_UNIX_PORT.
MYSQL_UNIX_PORT=$work/db/mysqld.sock "$(program slurmdbd)" -D >"$work/log/slurmdbd.out" 2>&1 &
pids+=($!)
answers slurmdbd $! "$work/log/slurmdbd.out" sacctmgr -n list cluster

"$(program slurmctld)" -D -f "$SLURM_CONF" >"$work/log/slurmctld.out" 2>&1 &
pids+=($!)
answers slurmctld $! "$work/log/slurmctld.out" sinfo
"$(program slurmd)" -D -f "$SLURM_CONF" >"$work/log/slurmd.out" 2>&1 &
pids+=($!)
answers slurmd $! "$work/log/slurmd.out" bash -c 'sinfo -h -n "$1" -o %t | grep -q idle' - "$host"
echo "a Slurm cluster of one node ($host, $(nproc) CPUs) with accounting, on 127.0.0.1"

# A clip of 7 frames, each a little different (a grey pixel of its own in the bottom row, where the
# foreground is opaque), on the "shared folder"; frame 5 is then cut short inside its header, as a
# frame whose writing was cut off. The local runs give what each composite must be, with the
# guide's names and numbers (plate.bmp, 0 0 40 140).
studio=$work/studio
mkdir -p "$studio/frames" "$work/local"
cp "$examples/background.bmp" "$studio/plate.bmp"
cp "$work/en.script" "$studio/$name"
for ((i = 1; i <= 7; i++)); do
  frame=$(printf %05d $i).bmp
  cp "$examples/foreground.bmp" "$studio/frames/$frame"
  level=$(printf '\\%03o' $((i * 30)))
  printf "$level$level$level" | dd of="$studio/frames/$frame" bs=1 seek=$((54 + 3 * 70)) conv=notrunc status=none
  "$bluekey" "$studio/plate.bmp" "$studio/frames/$frame" "$work/local/$frame" 0 0 40 140
done
[ "$(md5sum "$work"/local/*.bmp | cut -d' ' -f1 | sort -u | wc -l)" = 7 ] ||
  fail "the frames' composites are not all different, so a mix-up would not show"
cp "$studio/frames/00005.bmp" "$work/00005.bmp"
head -c 30 "$work/00005.bmp" >"$studio/frames/00005.bmp"

# Runs one of the guide's blocks in the shared folder, as a user would in a shell there, with the
# variables the earlier blocks set (kept in $work/vars); prints what it prints.
: >"$work/vars"
guide() {
  (
    cd "$studio"
    PATH=$(dirname "$bluekey"):$PATH
    . "$work/vars"
    . "$1"
    declare -p block job failed >"$work/vars" 2>/dev/null || true
  )
}
jobOf() {
  sed -n 's/^declare -- job="\([0-9]*\)"$/\1/p' "$work/vars"
}

# Waits until the array job has ended, as Slurm itself tells: squeue no longer lists it and sacct
# records each of its tasks, as JOB_TASK, in a final state (sacct has them a moment after squeue
# drops them, and an array of one task at first under the job's number alone).
ended() {
  local job=$1 tasks=$2 deadline=$((SECONDS + 300))
  local final="^${job}_[0-9]+[|](COMPLETED|FAILED|CANCELLED|TIMEOUT|OUT_OF_MEMORY|NODE_FAIL|PREEMPTED|BOOT_FAIL|DEADLINE)"
  while true; do
    if [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] &&
      [ "$(sacct -j "$job" -X -n -P -o JobID,State 2>/dev/null | grep -c -E "$final")" = "$tasks" ]; then
      return 0
    fi
    if [ $SECONDS -ge $deadline ]; then
      squeue -j "$job" >&2 || true
      sacct -j "$job" -X -o JobID,State,ExitCode >&2 || true
      tail -n 20 "$work/log/slurmctld.log" >&2
      fail "job $job did not end within 300 s (waited for squeue to drop it and sacct to record its $tasks tasks as ended)"
    fi
    sleep 0.1
  done
}

# The guide's submission: three tasks of up to 3 frames.
guide "$work/submit"
job=$(jobOf)
[ -n "$job" ] || fail "the guide's submission set no job number"
ended "$job" 3
states=$(sacct -j "$job" -X -n -P -o JobID,State,ExitCode | sort)
[ "$states" = "${job}_0|COMPLETED|0:0
${job}_1|FAILED|1:0
${job}_2|COMPLETED|0:0" ] || fail "job $job: not tasks 0 and 2 completed and task 1 (frame 5 cut short) failed with 1:0:
$states"

# Every frame but the broken one was composited, the other frames of its block too.
for ((i = 1; i <= 7; i++)); do
  frame=$(printf %05d $i).bmp
  [ $i = 5 ] || cmp "$work/local/$frame" "$studio/out/$frame" ||
    fail "out/$frame is not the local run's composite"
done

# The guide's steps find the failed task and its frame...
found=$(guide "$work/en.find")
grep -q -E "^ *${job}_1 +FAILED +1:0" <<<"$found" || fail "the guide's sacct step does not show task 1 failed:
$found"
grep -q -x 'failed: frames/00005.bmp' <<<"$found" || fail "the guide's step does not name the failed frame:
$found"
# ... and, once the frame is made again, submit that task again, and only it.
cp "$work/00005.bmp" "$studio/frames/00005.bmp"
guide "$work/en.rerun"
grep -q -x 'declare -- failed="1"' "$work/vars" || fail "the guide's rerun step found other than task 1: $(cat "$work/vars")"
rerun=$(jobOf)
[ -n "$rerun" ] && [ "$rerun" != "$job" ] || fail "the guide's rerun step submitted no job"
ended "$rerun" 1
states=$(sacct -j "$rerun" -X -n -P -o JobID,State,ExitCode)
[ "$states" = "${rerun}_1|COMPLETED|0:0" ] || fail "job $rerun: not task 1 completed:
$states"
# Run again, the step finds nothing more to do and submits nothing.
guide "$work/en.rerun"
grep -q -x 'declare -- failed=""' "$work/vars" && [ "$(jobOf)" = "$rerun" ] ||
  fail "the guide's rerun step, with nothing failed, did not leave it at that: $(cat "$work/vars")"

# The composites of the clip, byte for byte the local runs'.
(cd "$work/local" && ls) >"$work/expected"
(cd "$studio/out" && ls) >"$work/made"
cmp -s "$work/expected" "$work/made" || fail "out/ does not hold the clip's composites: $(diff "$work/expected" "$work/made")"
for frame in $(cat "$work/expected"); do
  cmp "$work/local/$frame" "$studio/out/$frame" || fail "out/$frame is not the local run's composite"
done
echo "7 frames in blocks of 3 as a Slurm array job: the failed task found and run again, the same bytes as the local run"
