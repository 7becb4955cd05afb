# Serves static folders with nginx on 127.0.0.1, for the tools that crawl a site. Source it:
#
#   . tools/lib/loopback-nginx.sh
#   port=$(free_port)
#   start_nginx WORK "server { listen 127.0.0.1:$port; root DIR; }" "$port"
#   ...
#   stop_nginx
#
# start_nginx keeps its files under WORK/nginx, waits until the given port answers, and sets
# nginx_pid; stop_nginx ends that nginx. Nothing listens on any other address.

nginx_pid=

# A port on 127.0.0.1 that nothing listens on, below the range the system hands out to the
# servers of the tests running beside (32768 and up), so that none of them takes it meanwhile.
free_port() {
    local port
    for _ in $(seq 1 200); do
        port=$((20000 + RANDOM % 12000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    echo "no free port" >&2
    return 1
}

start_nginx() { # work servers port
    local work=$1 servers=$2 port=$3 user_line=
    mkdir -p "$work/nginx/tmp" "$work/nginx/logs"
    [ "$(id -u)" -eq 0 ] && user_line="user root;"
    cat >"$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes 1;
error_log $work/nginx/logs/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  types { text/html html; text/css css; application/javascript js; image/png png;
          image/svg+xml svg; text/plain txt; }
  default_type text/html;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
$servers}
CONF
    /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' \
        2>"$work/nginx/logs/stderr" &
    nginx_pid=$!
    # Until the port answers or nginx has ended; 60 s is only a bound for a machine gone wrong.
    for _ in $(seq 1 600); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        kill -0 "$nginx_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! kill -0 "$nginx_pid" 2>/dev/null || ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        cat "$work/nginx/logs/stderr" "$work/nginx/logs/error.log" >&2 || true
        return 1
    fi
}

stop_nginx() {
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=
    fi
}
