/*
 * Turns command-line arguments into a ServerSettings, or into nothing and a problem text.
 * ParseServerFlags looks each flag up in a table of setters, which write straight into the
 * settings and return whether the value was acceptable; small helpers build the setters for plain
 * numbers. Rules that involve several flags are checked after the loop, when all arguments have
 * been read. A new flag needs an entry in the table and a line in the usage text.
 */
#include "server/server_settings.h"

#include <charconv>
#include <functional>
#include <map>

#include "server/client_address.h"

namespace quillmar::server {
namespace {

// Reads the whole text as a decimal number from min to max, both included. std::from_chars skips
// no blanks, takes no plus sign and stops at the first character it cannot use, so "16" is read
// while "16k" and "+16" give nothing. A number too big for long is reported as an error and
// refused too.
std::optional<long> ParseNumber(const std::string& text, long min, long max) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [stopped, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stopped != end || value < min || value > max) return std::nullopt;
  return value;
}

// A flag whose value is a count from 0 (0 often meaning no limit).
template <class Count>
std::function<bool(const std::string&)> CountSetter(Count& out, long max = long{1} << 40) {
  // The setter keeps a reference to `out`, so it must not outlive that variable. A refused text
  // leaves `out` as it was.
  return [&out, max](const std::string& v) {
    const auto count = ParseNumber(v, 0, max);
    if (count) out = static_cast<Count>(*count);
    return count.has_value();
  };
}

// Passes on the parser's own reason, which ParseServerFlags shows in place of its general message,
// since that one would repeat the value.
bool ReadLocation(const std::string& text, std::optional<DatabaseLocation>& out, std::string& out_problem) {
  out = ParseDatabaseLocation(text, out_problem);
  return out.has_value();
}

// A flag whose value is a number from min to max.
template <class Number>
std::function<bool(const std::string&)> RangeSetter(Number& out, long min, long max) {
  return [&out, min, max](const std::string& v) {
    const auto number = ParseNumber(v, min, max);
    if (number) out = static_cast<Number>(*number);
    return number.has_value();
  };
}

}  // namespace

// The defaults and flag names are written out by hand in this text, so a change to either
// elsewhere must be repeated here.
std::string ServerUsage() {
  return "usage: quillmar-server --data DIR [--database DB] [--port P] [--cert FILE --key FILE]\n"
         "                       [--seed STORE.json] [--bind ADDRESS] [--hostname NAME]... [--base-path PATH]\n"
         "                       [--threads N] [--max-body-bytes N] [--new-devices-per-hour N]\n"
         "                       [--reports-per-minute N] [--trusted-proxy ADDRESS]...\n"
         "                       [--workshop-levels-per-device N] [--workshop-blocks-per-device N]\n"
         "                       [--workshop-levels N] [--workshop-blocks N]\n"
         "                       [--request-seconds N] [--idle-seconds N] [--max-connections N]\n"
         "                       [--connections-per-address N] [--update-cache-bytes N]\n"
         "       quillmar-server --migrate-from sqlite:PATH --database postgresql://...\n"
         "  --data DIR         the server's directory: its database, and its self-signed certificate\n"
         "  --database DB      sqlite:PATH (default sqlite:DIR/levels.sqlite3) or a PostgreSQL connection\n"
         "                     URI, postgresql://[USER@]HOST[:PORT]/DBNAME[?...]; the password comes from\n"
         "                     PGPASSFILE (~/.pgpass) or PGPASSWORD, never from the command line\n"
         "  --migrate-from DB  copies that database (levels, results, statistics, revision) into the\n"
         "                     empty --database, prints what it copied and ends\n"
         "  --port P           the HTTPS port (default 8443; 0 picks a free one)\n"
         "  --cert, --key      PEM files of the certificate (chain) and its private key; without them\n"
         "                     a self-signed pair is made in DIR/tls on the first start\n"
         "  --seed STORE.json  files the levels of a store file (such as the built-in levels) as\n"
         "                     store levels: new and changed ones take new revisions\n"
         "  --bind ADDRESS     the address to listen on (default 0.0.0.0, every IPv4 interface)\n"
         "  --hostname NAME    a host name or address the self-signed certificate also names\n"
         "  --trusted-proxy ADDRESS  a proxy (nginx) whose X-Real-IP header names the player's address\n"
         "                     for the per-address limits; its requests count under that address\n"
         "  --base-path PATH   where the requests live, ending in /quillmar/ (default /quillmar/)\n"
         "  --threads N        requests served at once (default 16)\n"
         "  --max-body-bytes N the largest upload or score report accepted (default 1048576)\n"
         "  --new-devices-per-hour N  devices met for the first time, per network address\n"
         "                     (default 20; 0: no limit)\n"
         "  --reports-per-minute N    uploads and score reports per network address (default 60;\n"
         "                     0: no limit)\n"
         "  --workshop-levels-per-device N, --workshop-blocks-per-device N\n"
         "                     what one device's Workshop levels may hold (default 100 levels,\n"
         "                     100000 block records; 0: no limit)\n"
         "  --workshop-levels N, --workshop-blocks N\n"
         "                     what the whole Workshop may hold (default 10000 levels, 500000\n"
         "                     block records; 0: no limit)\n"
         "  --request-seconds N  the time a request may take to arrive whole: TLS handshake,\n"
         "                     headers and body (default 30)\n"
         "  --idle-seconds N   a connection with nothing under way is closed after N seconds\n"
         "                     (default 15)\n"
         "  --max-connections N        connections held at once (default 1000)\n"
         "  --connections-per-address N  connections held at once from one network address\n"
         "                     (default 64; 0: no limit)\n"
         "  --update-cache-bytes N     store update answers kept to share, compressed\n"
         "                     (default 67108864)\n";
}

// Returns nothing in two cases, which the caller tells apart by out_problem: it is empty when help
// was asked for and holds a reason when the arguments are wrong. A repeated flag replaces its
// earlier value, except for --hostname and --trusted-proxy, which collect their values in a list.
std::optional<ServerSettings> ParseServerFlags(const std::vector<std::string>& args, std::string& out_problem) {
  ServerSettings settings;
  out_problem.clear();
  std::string location_problem;
  using Setter = std::function<bool(const std::string&)>;
  const std::map<std::string, Setter> flags = {
      {"--data", [&](const std::string& v) { settings.data_dir = v; return !v.empty(); }},
      {"--database", [&](const std::string& v) { return ReadLocation(v, settings.database, location_problem); }},
      {"--migrate-from",
       [&](const std::string& v) { return ReadLocation(v, settings.migrate_from, location_problem); }},
      {"--port",
       [&](const std::string& v) {
         const auto port = ParseNumber(v, 0, 65535);
         if (port) settings.port = static_cast<int>(*port);
         return port.has_value();
       }},
      {"--cert", [&](const std::string& v) { settings.certificate_file = v; return !v.empty(); }},
      {"--key", [&](const std::string& v) { settings.key_file = v; return !v.empty(); }},
      {"--seed", [&](const std::string& v) { settings.seed_file = v; return !v.empty(); }},
      {"--bind", [&](const std::string& v) { settings.bind_address = v; return !v.empty(); }},
      {"--hostname", [&](const std::string& v) { settings.host_names.push_back(v); return !v.empty(); }},
      {"--trusted-proxy",
       [&](const std::string& v) {
         // Stored before it is checked, but a refusal makes the whole parse return nothing, so the
         // caller never sees a bad entry.
         settings.trusted_proxies.push_back(v);
         return IsIpAddress(v);
       }},
      {"--base-path",
       [&](const std::string& v) {
         settings.base_path = v;
         const std::string tail = "/quillmar/";
         // "/quillmar/" and "/games/quillmar/" pass; "/quillmar" and "games/quillmar/" do not. The
         // size test must come first: for a shorter text v.size() - tail.size() would wrap around
         // to a huge position, and front() needs a text that is not empty.
         return v.size() >= tail.size() && v.front() == '/' && v.compare(v.size() - tail.size(), tail.size(), tail) == 0;
       }},
      {"--threads",
       [&](const std::string& v) {
         const auto threads = ParseNumber(v, 1, 1024);
         if (threads) settings.threads = static_cast<size_t>(*threads);
         return threads.has_value();
       }},
      {"--max-body-bytes",
       [&](const std::string& v) {
         // Unlike the count flags, this one refuses 0: the range runs from 1024 bytes to 1 GiB.
         const auto bytes = ParseNumber(v, 1024, long{1} << 30);
         if (bytes) settings.limits.max_body_bytes = static_cast<size_t>(*bytes);
         return bytes.has_value();
       }},
      {"--new-devices-per-hour", CountSetter(settings.limits.new_devices_per_hour)},
      {"--reports-per-minute", CountSetter(settings.limits.reports_per_minute)},
      {"--workshop-levels-per-device", CountSetter(settings.limits.workshop_levels_per_device)},
      {"--workshop-blocks-per-device", CountSetter(settings.limits.workshop_blocks_per_device)},
      {"--workshop-levels", CountSetter(settings.limits.workshop_levels)},
      {"--workshop-blocks", CountSetter(settings.limits.workshop_blocks)},
      {"--request-seconds", RangeSetter(settings.request_seconds, 1, 3600)},
      {"--idle-seconds", RangeSetter(settings.idle_seconds, 1, 3600)},
      {"--max-connections", RangeSetter(settings.max_connections, 1, 100000)},
      {"--connections-per-address", CountSetter(settings.connections_per_address, 100000)},
      {"--update-cache-bytes", CountSetter(settings.limits.update_cache_bytes)},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    // Arguments are handled in order, so a mistake before --help is reported instead of the help
    // request.
    if (flag == "--help" || flag == "-h") return std::nullopt;
    std::optional<std::string> value;
    // Splits at the first equals sign only, so "--seed=a=b.json" gives the flag "--seed" and the
    // value "a=b.json". With "--seed=" the value is present but empty: the next argument is not
    // consumed, and the setter refuses it.
    if (const size_t equals = flag.find('='); flag.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = flag.substr(equals + 1);
      flag.resize(equals);
    }
    const auto found = flags.find(flag);
    if (found == flags.end()) {
      out_problem = "unknown argument " + flag;
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        out_problem = flag + " needs a value";
        return std::nullopt;
      }
      // Takes the next argument whatever it looks like, even one starting with "--", and moves i
      // past it so that it is not read as a flag.
      value = args[++i];
    }
    if (!found->second(*value)) {
      // A connection string is not repeated: it may hold a password.
      out_problem = location_problem.empty() ? "bad value for " + flag + ": " + *value : flag + ": " + location_problem;
      return std::nullopt;
    }
  }
  // A migration has its own rules: neither --data nor the certificate pair is checked for it.
  if (settings.migrate_from) {
    if (!settings.database) out_problem = "--migrate-from needs the --database to copy into";
    // When --database is absent this comparison is false, because an empty optional never equals a
    // filled one, so the message set just above stays.
    if (settings.database == settings.migrate_from) out_problem = "--migrate-from and --database are one database";
  } else if (settings.data_dir.empty()) {
    out_problem = "--data DIR is required";
  } else if (settings.certificate_file.empty() != settings.key_file.empty()) {
    // Reached when exactly one of the two was given; both or neither is accepted.
    out_problem = "--cert and --key go together";
  }
  // The checks above only set the text; this line turns it into a failed parse, which is why
  // out_problem had to be cleared at the start.
  if (!out_problem.empty()) return std::nullopt;
  return settings;
}

}  // namespace quillmar::server
