#!/usr/bin/env bash
# The frames of many clips on several machines, as docs/frames.md shows it: GNU parallel sends each
# frame over ssh to one of the machines with the background, bluekey composites it there and the
# composite comes back (--basefile, --transferfile, --return, --cleanup); every composite must be
# byte for byte the one a local run makes. The two machines are two sshd servers of this test's own
# on 127.0.0.1, on ports of their own, with host and user keys made here; nothing listens beyond the
# loopback, and everything is stopped and removed at the end.
#
#   tests/parallel_ssh.sh [--if-present] BLUEKEY
#
# Needs sshd and ssh (Debian: openssh-server), GNU parallel and rsync, which it uses to send files.
# With --if-present, a machine that lacks one of them, or where sshd cannot run, skips the test
# (status 77) and says why.
set -euo pipefail
ifPresent=0
if [ "${1:-}" = --if-present ]; then
  ifPresent=1
  shift
fi
[ $# = 1 ] || { echo "usage: $0 [--if-present] BLUEKEY" >&2; exit 2; }
bluekey=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$(cd "$(dirname "$0")/../examples" && pwd)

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
sshd=$(command -v sshd || true)
[ -n "$sshd" ] || [ ! -x /usr/sbin/sshd ] || sshd=/usr/sbin/sshd
[ -n "$sshd" ] || missing "no sshd (Debian: openssh-server)"
for tool in ssh ssh-keygen parallel rsync; do
  command -v $tool >/dev/null || missing "no $tool (Debian: openssh-server, parallel, rsync)"
done
parallel --version 2>/dev/null | grep -q 'GNU parallel' || missing "parallel is not GNU parallel"

work=$(mktemp -d "${TMPDIR:-/tmp}/bluekey-parallel.XXXXXX")
pids=()
madeRunDir=0
cleanup() {
  # The connections that ssh keeps open to each machine, then the machines.
  for control in "$work"/machine*.control; do
    [ ! -S "$control" ] || ssh -F "$work/ssh_config" -O exit -o ControlPath="$control" x 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
  [ $madeRunDir = 0 ] || rmdir /run/sshd 2>/dev/null || true
}
trap cleanup EXIT

# sshd started by root separates its privileges into an empty folder of its own.
if [ "$(id -u)" = 0 ] && [ ! -d /run/sshd ]; then
  mkdir -m 755 /run/sshd
  madeRunDir=1
fi

ssh-keygen -q -t ed25519 -N '' -C bluekey-test-host -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C bluekey-test-user -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
user=$(id -un)

# A free port on the loopback for each machine, as the kernel hands them out.
ports=$(/usr/bin/env python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))' 2>/dev/null) || ports="$((20000 + RANDOM % 20000)) $((40000 + RANDOM % 20000))"

: >"$work/ssh_config"
: >"$work/known_hosts"
: >"$work/machines"
n=0
for port in $ports; do
  n=$((n + 1))
  machine="machine$n"
  # bluekey is on each machine's PATH, as an installed one would be, and HOME is an empty folder, so
  # that the login's shell start-up files (a ~/.bashrc, which bash reads under sshd) stay out of
  # the test. The login folder, where GNU parallel works, is still the user's home.
  mkdir "$work/$machine"
  cat >"$work/$machine.sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
X11Forwarding no
AllowTcpForwarding no
PrintMotd no
LogLevel ERROR
SetEnv HOME=$work/$machine PATH=$(dirname "$bluekey"):/usr/local/bin:/usr/bin:/bin
CONFIG
  "$sshd" -D -e -f "$work/$machine.sshd_config" 2>>"$work/sshd.log" &
  pids+=($!)
  cat >>"$work/ssh_config" <<CONFIG
Host $machine
  HostName 127.0.0.1
  Port $port
  User $user
  IdentityFile $work/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
  ControlMaster auto
  ControlPath $work/$machine.control
  ControlPersist 120
CONFIG
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$work/host_key.pub")" >>"$work/known_hosts"
  echo "1/$machine" >>"$work/machines"
done

ssh=(ssh -F "$work/ssh_config")
for machine in machine1 machine2; do
  for ((i = 0; ; i++)); do
    "${ssh[@]}" "$machine" true </dev/null 2>/dev/null && break
    if [ $i -ge 50 ]; then
      cat "$work/sshd.log" >&2
      missing "sshd did not let the test in on $machine"
    fi
    sleep 0.1
  done
done
echo "two machines: $(tr '\n' ' ' <"$work/machines")on 127.0.0.1"

# Two clips of frames, every frame a little different (a grey pixel of its own in the bottom row,
# where the foreground is opaque), so that a composite that came back under another frame's name
# shows.
studio="$work/studio"
mkdir -p "$studio/plates" "$studio/local"
cp "$examples/background.bmp" "$studio/plates/plate.bmp"
for clip in clipA clipB; do
  mkdir -p "$studio/$clip" "$studio/local/$clip"
  for ((i = 1; i <= 6; i++)); do
    frame="$studio/$clip/$(printf %04d $i).bmp"
    cp "$examples/foreground.bmp" "$frame"
    shade=$((i * 20))
    [ $clip = clipA ] || shade=$((shade + 7))
    level=$(printf '\\%03o' $shade)
    printf "$level$level$level" | dd of="$frame" bs=1 seek=$((54 + 3 * 70)) conv=notrunc status=none
  done
done
(cd "$studio" && for frame in clip*/*.bmp; do
  "$bluekey" plates/plate.bmp "$frame" "local/$frame" 150 80 40 140
done)

# The guide's recipe: each frame goes with the background to the machine that composites it, the
# composite comes back beside where the frame's clip is, and the machines keep nothing. GNU
# parallel keeps its own notes under HOME: here, in the test's folder.
cd "$studio"
"${ssh[@]}" machine1 'ls -A .parallel/tmp 2>/dev/null' </dev/null >"$work/before" || true
mkdir "$work/home"
ls clip*/*.bmp | HOME="$work/home" parallel --will-cite --ssh "${ssh[*]}" \
  --sshloginfile "$work/machines" --workdir ... --transferfile plates/plate.bmp --transferfile {} \
  --return out/{} --cleanup --joblog "$work/joblog" \
  'mkdir -p out/{//} && bluekey plates/plate.bmp {} out/{} 150 80 40 140'

# Every composite came back, from both machines, and is the local run's, byte for byte.
(cd local && find . -type f | sort) >"$work/expected"
(cd out && find . -type f | sort) >"$work/returned"
cmp -s "$work/expected" "$work/returned" || {
  echo "the composites that came back are not the frames':"
  diff "$work/expected" "$work/returned"
  exit 1
}
[ "$(wc -l <"$work/expected")" = 12 ] || { echo "expected 12 composites" >&2; exit 1; }
[ "$(md5sum local/clip*/*.bmp | cut -d' ' -f1 | sort -u | wc -l)" = 12 ] ||
  { echo "the frames' composites are not all different, so a mix-up would not show" >&2; exit 1; }
while read -r name; do
  cmp "local/$name" "out/$name" || { echo "$name differs from the local run's" >&2; exit 1; }
done <"$work/expected"
for machine in machine1 machine2; do
  awk -F '\t' -v m="$machine" 'NR > 1 && $2 == m && $7 == 0' "$work/joblog" | grep -q . ||
    { echo "$machine composited nothing" >&2; cat "$work/joblog" >&2; exit 1; }
done
# parallel worked in a folder of its own under the login's home there, which --cleanup removed.
left=$("${ssh[@]}" machine1 'ls -A .parallel/tmp 2>/dev/null' </dev/null | grep -v -x -F -f "$work/before" || true)
[ -z "$left" ] || { echo "left on the machines: $left" >&2; exit 1; }
echo "12 frames of two clips composited on two machines over ssh: the same bytes as the local run"
