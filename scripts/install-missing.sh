# Sourced by the set-up scripts: installs the Debian packages named after the
# log tag that are not installed yet.
#   install_missing TAG PACKAGE...
install_missing() {
  local tag="$1" p
  shift
  local missing=()
  for p in "$@"; do
    # Once arm64 packages sit beside the host's (multiarch), a bare name can
    # be ambiguous to dpkg; the host architecture's name is not.
    dpkg -s "$p" >/dev/null 2>&1 || dpkg -s "$p:$(dpkg --print-architecture)" >/dev/null 2>&1 \
      || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "[$tag] installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
  fi
}
