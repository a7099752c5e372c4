#!/usr/bin/env bash
# The "Watch" round over the LAN: one headless game process hosts ("/server"),
# a second joins it ("/connect=127.0.0.1") 60 host frames later and follows
# the host's maps and fighters; both keep a frame log. Prints both end
# states (the state hash of each run's last arena frame) side by side and
# exits 0 only when both runs ended the round and the two agree.
# Inside a network namespace of its own (loopback up) where the machine
# allows one, else on 127.0.0.1 with the destination guard on, after
# checking that the data set's port is free.
# Argument: a folder holding the program ("brazenfall") beside its data.pak.
set -euo pipefail
program=$(realpath "${1:?usage: tools/lan-match.sh PROGRAM_FOLDER}")
self=$(realpath "$0")
if [ -z "${BRZ_IN_NETNS:-}" ] && unshare -rn true 2> /dev/null; then
  exec unshare -rn sh -c 'ip link set lo up && BRZ_IN_NETNS=1 exec "$0" "$@"' "$self" "$program"
fi
where="network namespace"
if [ -z "${BRZ_IN_NETNS:-}" ]; then
  where="127.0.0.1"
  if command -v ss > /dev/null && [ -n "$(ss -Hlun 'sport = :9876')" ]; then
    echo "lan match: UDP port 9876 (the data set's) is taken" >&2
    exit 1
  fi
fi

arena=0000DE3000000012
host_frames=420
client_frames=500
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"

# play ROLE FRAMES OPTION: one headless run in the background, its log and frame log under $work.
play() {
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config" BRAZENFALL_NET_GUARD=1 \
    BRAZENFALL_FRAMES="$2" BRAZENFALL_FRAME_LOG="$work/$1.frames" "$program/brazenfall" "$3" 2> "$work/$1.log" &
}

# The state of the last frame of the first stretch that showed the arena.
end_state() {
  awk -v m="$arena" '$10 == m { seen = 1; last = $8; next } seen { exit } END { print last }' "$1"
}

play host "$host_frames" /server
host=$!
for _ in $(seq 600); do
  if [ -f "$work/host.frames" ] && [ "$(wc -l < "$work/host.frames")" -ge 60 ]; then break; fi
  sleep 0.1
done
play client "$client_frames" /connect=127.0.0.1
client=$!
host_status=0
client_status=0
wait "$host" || host_status=$?
wait "$client" || client_status=$?
sed 's/^/lan host: /' "$work/host.log" >&2
sed 's/^/lan client: /' "$work/client.log" >&2

host_end=$(end_state "$work/host.frames")
client_end=$(end_state "$work/client.frames")
host_round=$(grep -c "^map $arena ended after" "$work/host.log" || true)
client_round=$(grep -c "^map $arena ended after" "$work/client.log" || true)
joined=$(grep -c '^the server connection is open' "$work/client.log" || true)
echo "lan match ($where): host exit $host_status, client exit $client_status, client joined $joined time(s)"
echo "lan match end states: host ${host_end:-none} client ${client_end:-none}"
if [ "$host_status" -ne 0 ] || [ "$client_status" -ne 0 ] || [ "$joined" -ne 1 ] || [ "$host_round" -lt 1 ] ||
  [ "$client_round" -lt 1 ] || [ -z "$host_end" ] || [ "$host_end" != "$client_end" ]; then
  echo "lan match: the runs did not both end the round in one state" >&2
  exit 1
fi
echo "lan match: both runs ended the round in state $host_end"
