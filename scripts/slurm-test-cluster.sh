#!/usr/bin/env bash
# A single-node Slurm cluster on localhost for the campaign tests: its own
# munge daemon and key, slurmctld and slurmd on private ports, all state in
# one directory. Installs Debian's slurm-wlm and munge with apt-get when
# they are missing (as root).
#
#   scripts/slurm-test-cluster.sh start [DIR]   start (or find running); prints SLURM_CONF=...
#   scripts/slurm-test-cluster.sh stop [DIR]    stop what start started and remove DIR
#   scripts/slurm-test-cluster.sh status [DIR]  exit 0 when the cluster answers
#
# DIR defaults to $CELLSIM_SLURM_DIR or /tmp/cellsim-slurm. Clients find the
# cluster through SLURM_CONF=DIR/slurm.conf. Only processes whose ids start
# wrote into DIR are ever stopped.
set -euo pipefail

cmd=${1:-}
dir=${2:-${CELLSIM_SLURM_DIR:-/tmp/cellsim-slurm}}
conf=$dir/slurm.conf
ctld_port=${CELLSIM_SLURM_PORT:-16817}
slurmd_port=$((ctld_port + 1))

log() { echo "slurm-test-cluster: $*" >&2; }

answers() {
  [ -f "$conf" ] || return 1
  SLURM_CONF=$conf timeout 5 sinfo -h -N -o '%T' 2>/dev/null | grep -Eq '^(idle|mixed|allocated)'
}

install_packages() {
  local missing=()
  command -v slurmctld >/dev/null 2>&1 || missing+=(slurm-wlm)
  command -v munged >/dev/null 2>&1 || missing+=(munge)
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    log "needs ${missing[*]} (Debian packages) and root to install them"
    return 1
  fi
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq "${missing[@]}" >&2 || { apt-get update -qq >&2 && apt-get install -y -qq "${missing[@]}" >&2; }
}

stop_pidfile() {
  local f=$1
  [ -f "$f" ] || return 0
  local pid
  pid=$(cat "$f" 2>/dev/null || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$f"
}

start() {
  if answers; then
    echo "SLURM_CONF=$conf"
    return 0
  fi
  install_packages
  if [ "$(id -u)" -ne 0 ]; then
    log "the test cluster runs its daemons as root; run as root"
    return 1
  fi
  # Leftovers of a cluster that died: stop them before starting anew.
  for f in slurmd.pid slurmctld.pid munged.pid; do stop_pidfile "$dir/$f"; done
  mkdir -p "$dir"/munge "$dir"/ctld "$dir"/spool
  chmod 755 "$dir"
  chmod 700 "$dir"/munge

  if [ ! -f "$dir/munge/munge.key" ]; then
    dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
    chmod 400 "$dir/munge/munge.key"
  fi
  munged --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/munge.socket" \
         --pid-file="$dir/munged.pid" --log-file="$dir/munge/munged.log" --seed-file="$dir/munge/munged.seed" \
         >>"$dir/munge/munged.out" 2>&1 </dev/null || { log "munged did not start: $(tail -3 "$dir/munge/munged.log" 2>/dev/null)"; return 1; }

  local cpus
  cpus=$(nproc)
  cat >"$conf" <<CONF
# Single-node test cluster (scripts/slurm-test-cluster.sh).
ClusterName=cellsimtest
SlurmctldHost=localhost
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/ctld
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MailProg=/bin/true
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=1024 State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF

  slurmctld -f "$conf" -i >>"$dir/slurmctld.out" 2>&1 </dev/null || { log "slurmctld did not start: $(tail -5 "$dir/slurmctld.log" 2>/dev/null)"; return 1; }
  slurmd -f "$conf" -N localhost >>"$dir/slurmd.out" 2>&1 </dev/null || { log "slurmd did not start: $(tail -5 "$dir/slurmd.log" 2>/dev/null)"; return 1; }

  for _ in $(seq 150); do
    if answers; then
      echo "SLURM_CONF=$conf"
      return 0
    fi
    sleep 0.2
  done
  log "the cluster did not come up within 30 s; logs in $dir"
  tail -5 "$dir/slurmctld.log" "$dir/slurmd.log" >&2 2>/dev/null || true
  return 1
}

stop() {
  for f in slurmd.pid slurmctld.pid munged.pid; do stop_pidfile "$dir/$f"; done
  case "$dir" in
    /|"") ;;
    *) rm -rf "$dir" ;;
  esac
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  status) answers ;;
  *) echo "usage: $0 start|stop|status [DIR]" >&2; exit 2 ;;
esac
