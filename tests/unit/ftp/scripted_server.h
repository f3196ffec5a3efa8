// Starts the scripted FTP server (tests/servers/scripted_ftp.py) on a free loopback port for
// one test and reads back the command lines it received.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vorn::test {

class ScriptedServer {
  public:
    // script: the JSON script (see the server's docstring).
    explicit ScriptedServer(const std::string &script) {
        char dir[] = "/tmp/vorn-scripted-XXXXXX";
        dir_ = mkdtemp(dir);
        std::ofstream(dir_ + "/script.json") << script;
        log_ = dir_ + "/commands.log";
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(in[0], 0);
            close(out[0]);
            close(in[1]);
            std::string server = std::string(VORN_FIXTURES) + "/../servers/scripted_ftp.py";
            std::string sc = dir_ + "/script.json";
            execl("/usr/bin/python3", "python3", server.c_str(), sc.c_str(), log_.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        stdin_ = in[1];
        FILE *f = fdopen(out[0], "r");
        if (f == nullptr || fscanf(f, "%d", &port_) != 1) port_ = 0;
        if (f) fclose(f);
    }
    ~ScriptedServer() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    int port() const { return port_; }
    // The command lines received so far, with "#connect" at each new control connection.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        std::ifstream f(log_);
        std::string line;
        while (std::getline(f, line)) out.push_back(line);
        return out;
    }

  private:
    std::string dir_;
    std::string log_;
    int pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace vorn::test
