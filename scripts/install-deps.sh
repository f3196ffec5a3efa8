#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing vorn needs, and makes the
# account the tests log in to vsftpd with. Only what is missing is installed or made;
# nothing is downloaded from elsewhere. Safe to run again, and by two runs at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-14 libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang-format
  tmux python3 python3-pytest python3-pyftpdlib vsftpd ftp-proxy
  curl wget lftp procps psmisc
  ncftp time
  libssl-dev openssl python3-openssl
  libacl1 libcap2 libcrypt1 libhiredis0.14 libidn2-0 libmemcached11 libmemcachedutil2
  libpcre2-8-0 libpcre2-posix3 libsodium23 libssl3 zlib1g
)

# proftpd and pure-ftpd, further test servers: Debian's FTP servers conflict with one another
# (each provides ftp-server), so these two are unpacked, not installed, into a directory of
# their own beside vsftpd. Their libraries are in the list above; no maintainer script runs,
# so neither becomes a system-wide server. tests/servers/launchers.py looks for them there.
unpacked_servers=(proftpd-core proftpd-mod-crypto pure-ftpd)
unpacked_root=/opt/vorn-test-servers

# The FTP servers whose Debian packages start (or enable) a system-wide server on port 21.
system_servers=(vsftpd proftpd pure-ftpd)

# The named FTP login of the tests; the same three are in tests/servers/launchers.py.
# A system account with no login shell, whose home is an empty directory owned by root
# that always exists: vsftpd changes into the home before it puts the user in the test's
# own root, and refuses the login when the home is missing. Its PAM service checks the
# password and the account only: Debian's vsftpd service also wants a login shell.
test_user=vorntest
test_password=vorn-test-pw
test_home=/var/lib/vorntest
test_shell=/usr/sbin/nologin
pam_file=/etc/pam.d/vorn-test
pam_text='# The FTP login of the vorn tests (scripts/install-deps.sh): password and account.
@include common-auth
@include common-account'

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

# Two runs at once take turns: apt-get and useradd each refuse a second caller. The lock
# lives in /tmp; where another user's lock file cannot be opened, the runs go unguarded.
lock=/tmp/vorn-install-deps.lock
if { exec 9>>"$lock"; } 2>/dev/null; then
  chmod a+rw "$lock" 2>/dev/null || true
  flock 9
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# The packaged FTP servers start system-wide on port 21 (from init, systemd or inetd); the
# tests run their own in the foreground, so each packaged one is stopped and left disabled.
for s in "${system_servers[@]}"; do
  [ -e "/etc/init.d/$s" ] || [ -e "/lib/systemd/system/$s.service" ] || continue
  if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now "$s" >/dev/null 2>&1 || true
  fi
  if command -v service >/dev/null 2>&1; then
    $sudo service "$s" stop >/dev/null 2>&1 || true
  fi
  if command -v update-rc.d >/dev/null 2>&1 && [ -e "/etc/init.d/$s" ]; then
    $sudo update-rc.d "$s" disable >/dev/null 2>&1 || true
  fi
done

unpack_missing=()
for p in "${unpacked_servers[@]}"; do
  [ -f "$unpacked_root/$p.unpacked" ] || unpack_missing+=("$p")
done
if [ ${#unpack_missing[@]} -gt 0 ]; then
  echo "unpacking: ${unpack_missing[*]} into $unpacked_root"
  debs=$(mktemp -d)
  (cd "$debs" && $sudo apt-get download -qq "${unpack_missing[@]}" </dev/null) ||
    { $sudo apt-get update -qq && (cd "$debs" && $sudo apt-get download -qq "${unpack_missing[@]}" </dev/null); }
  $sudo install -d -m 0755 "$unpacked_root"
  for p in "${unpack_missing[@]}"; do
    $sudo dpkg-deb -x "$debs/${p}_"*.deb "$unpacked_root"
    $sudo touch "$unpacked_root/$p.unpacked"
  done
  rm -rf "$debs"
fi

# The account is for vsftpd, which serves named logins only when the tests run as root;
# an ordinary user's run skips those tests and needs no account.
if [ "$(id -u)" -ne 0 ]; then
  exit 0
fi

# Whether the home, the PAM service and the account are as the tests want them.
test_login_ready() {
  [ -d "$test_home" ] && [ ! -L "$test_home" ] &&
    [ "$(stat -c %u:%a "$test_home")" = "0:555" ] &&
    [ "$(cat "$pam_file" 2>/dev/null)" = "$pam_text" ] &&
    [ "$(getent passwd "$test_user" | cut -d: -f6,7)" = "$test_home:$test_shell" ] &&
    test_password_set
}

# Whether the account's password is the test password (without Python's crypt module,
# which newer Pythons lack, it is taken as not set and set again).
test_password_set() {
  local hash
  hash=$(getent shadow "$test_user" | cut -d: -f2)
  [ -n "$hash" ] && /usr/bin/python3 -W ignore -c '
import crypt, sys
sys.exit(crypt.crypt(sys.argv[2], sys.argv[1]) != sys.argv[1])' "$hash" "$test_password" \
    2>/dev/null
}

if test_login_ready; then
  exit 0
fi
if [ -L "$test_home" ] || { [ -e "$test_home" ] && [ ! -d "$test_home" ]; }; then
  rm -f "$test_home"
fi
install -d -o root -g root -m 0555 "$test_home"
printf '%s\n' "$pam_text" >"$pam_file"
chmod 0644 "$pam_file"
entry=$(getent passwd "$test_user" | cut -d: -f6,7 || true)
if [ "$entry" = "$test_home:$test_shell" ]; then
  :
elif [ -n "$entry" ]; then
  usermod --home "$test_home" --shell "$test_shell" "$test_user"
else
  group=()  # a group of that name left behind by an earlier account is taken over
  if getent group "$test_user" >/dev/null; then group=(--gid "$test_user"); fi
  useradd --system --no-create-home --home-dir "$test_home" --shell "$test_shell" \
    "${group[@]}" --comment "vorn tests FTP login" "$test_user"
fi
printf '%s:%s\n' "$test_user" "$test_password" | chpasswd
echo "test account $test_user ready (home $test_home, no login shell)"
