# Sourced by the set-up scripts: installs missing Debian packages, as root
# or through sudo.

# The path of faketime's library, empty when it is not installed. The
# programs are run with it preloaded, not through the faketime command.
faketime_library() {
  local path
  for path in /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
              /usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1 \
              /usr/lib/faketime/libfaketime.so.1 \
              /usr/local/lib/faketime/libfaketime.so.1; do
    [ -r "$path" ] && { echo "$path"; return; }
  done
}

# install_packages PACKAGE...: apt-get installs them; says why it cannot.
install_packages() {
  [ $# -gt 0 ] || return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Needs the Debian packages: $*" >&2
      echo "Install them as root (apt-get install $*) and run this again." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  if ! "${sudo[@]}" apt-get update -qq; then
    echo "apt-get update failed: cannot install $*" >&2
    return 1
  fi
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq "$@" >/dev/null; then
    echo "apt-get install failed: $*" >&2
    return 1
  fi
}
