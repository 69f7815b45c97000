#!/usr/bin/env bash
# Creates, once, a local development certificate authority and the certificate of the local
# service that stands in for the online service, and makes the system trust that authority the
# way it trusts any other: its certificate goes into /usr/local/share/ca-certificates and
# update-ca-certificates adds it to /etc/ssl/certs/ca-certificates.crt, which GnuTLS (and so
# WebKitGTK through glib-networking) and OpenSSL read. The client therefore checks the local
# service's certificate exactly as it checks the real one; nothing skips verification.
#
# The authority is limited by X.509 name constraints to loopback names (DNS localhost,
# IPv4 127.0.0.0/8, IPv6 ::1), so even once installed it cannot vouch for any real site.
# Its private key never leaves a user-only folder (mode 0700, keys 0600).
#
# Usage: scripts/dev-ca.sh         create what is missing, install the CA, print the folder
#        VELTRUM_DEV_CA_NO_INSTALL=1 scripts/dev-ca.sh     the same without installing the CA
# The folder is $VELTRUM_DEV_CA_DIR, or ${XDG_DATA_HOME:-~/.local/share}/veltrum-dev-ca; it holds
# ca.crt, ca.key, service.crt (leaf followed by nothing else) and service.key.
# Running it again changes nothing unless a certificate is missing, altered or about to expire.
set -euo pipefail

dir=${VELTRUM_DEV_CA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/veltrum-dev-ca}
installed_ca=/usr/local/share/ca-certificates/veltrum-dev-ca.crt

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

umask 077
mkdir -p "$dir"
chmod 0700 "$dir"

# A certificate counts as usable when it exists and stays valid for at least 30 more days.
still_valid() {
    [ -s "$1" ] && openssl x509 -in "$1" -noout -checkend $((30 * 24 * 3600)) >/dev/null 2>&1
}

if ! still_valid "$dir/ca.crt" || [ ! -s "$dir/ca.key" ]; then
    echo "dev-ca: creating the development CA in $dir" >&2
    cat >"$dir/ca.cnf" <<'CNF'
[req]
distinguished_name = dn
x509_extensions = ca_ext
prompt = no
[dn]
CN = Veltrum local development CA (loopback only)
O = Veltrum development
[ca_ext]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
nameConstraints = critical, permitted;DNS:localhost, permitted;IP:127.0.0.0/255.0.0.0, permitted;IP:0:0:0:0:0:0:0:1/FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF
CNF
    openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -sha256 \
        -days 3650 -config "$dir/ca.cnf" -keyout "$dir/ca.key" -out "$dir/ca.crt" 2>/dev/null
    rm -f "$dir/service.crt" "$dir/service.key"
fi
chmod 0600 "$dir/ca.key"

# The service certificate must be issued by the current CA for both loopback names.
if ! still_valid "$dir/service.crt" || [ ! -s "$dir/service.key" ] ||
    ! openssl verify -CAfile "$dir/ca.crt" "$dir/service.crt" >/dev/null 2>&1; then
    echo "dev-ca: issuing the local service certificate" >&2
    cat >"$dir/service.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = localhost
[leaf_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1, IP:::1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -sha256 \
        -config "$dir/service.cnf" -keyout "$dir/service.key" -out "$dir/service.csr" 2>/dev/null
    openssl x509 -req -in "$dir/service.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" \
        -CAcreateserial -days 397 -sha256 -extfile "$dir/service.cnf" -extensions leaf_ext \
        -out "$dir/service.crt" 2>/dev/null
    rm -f "$dir/service.csr"
fi
chmod 0600 "$dir/service.key"

# Install the CA certificate (public part only) into the system trust store when it is not
# there yet or is an older CA. With VELTRUM_DEV_CA_NO_INSTALL=1 the caller installs it into a
# trust store of its own (Windows: .github/workflows/windows.yml).
if [ "${VELTRUM_DEV_CA_NO_INSTALL:-}" != 1 ] && ! cmp -s "$dir/ca.crt" "$installed_ca"; then
    echo "dev-ca: adding the development CA to the system trust store" >&2
    "${sudo[@]}" install -m 0644 "$dir/ca.crt" "$installed_ca"
    # update-ca-certificates warns about the bundle file on every run; show its output only
    # when it fails.
    if ! output=$("${sudo[@]}" update-ca-certificates 2>&1); then
        printf '%s\n' "$output" >&2
        exit 1
    fi
fi

echo "$dir"
