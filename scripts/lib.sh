# Pieces shared by the scripts in this folder; sourced, never run.

# missing_build_tools: the Debian packages of the basic build tools that are
# not installed, one per line.
missing_build_tools() {
  command -v cmake >/dev/null 2>&1 || echo cmake
  command -v g++ >/dev/null 2>&1 || echo g++
  command -v make >/dev/null 2>&1 || echo make
}

# install_packages ME PKG...: install the packages with apt-get when running
# as root; otherwise say what to install and exit 1. Nothing to do without
# packages.
install_packages() {
  local me=$1
  shift
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "$me: installing $*"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "$@"
  else
    echo "$me: missing $*; install them with: sudo apt-get install $*" >&2
    exit 1
  fi
}

# is_ours PID BINARY: the process runs and is still the player that was
# started (argv[0] is the binary path the pid file records); a zombie counts
# as stopped.
is_ours() {
  local pid=$1 binary=$2 state argv0
  [ -r "/proc/$pid/stat" ] || return 1
  state=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ "$state" != Z ] || return 1
  argv0=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -n 1) || return 1
  [ "$argv0" = "$binary" ]
}
