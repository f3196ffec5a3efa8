#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing vorn needs.
# Only missing packages are installed; nothing is downloaded from elsewhere.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-14 libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang-format
  tmux python3 python3-pytest python3-pyftpdlib vsftpd ftp-proxy
  curl wget lftp procps psmisc
  ncftp time
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
# The Debian vsftpd package starts a system-wide server on port 21; the tests
# run their own servers, so the packaged one is stopped where it was started.
if command -v service >/dev/null 2>&1; then
  $sudo service vsftpd stop >/dev/null 2>&1 || true
fi
