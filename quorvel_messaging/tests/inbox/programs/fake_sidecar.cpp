// A stand-in helper program for the inbox tests. Started with "--dir <d>",
// it records its arguments (argv.txt), environment (env.txt) and every input
// line (stdin.txt) in <d>, and plays <d>/script.json:
//   {"hello": [lines written at start; "sleep:<ms>" waits],
//    "on": {"<op>": [lines written for that request] | "hang" | "exit" | "echo"
//                   | {"hold": [lines written after the next request's answer]}
//                   | {"each": [[lines for the 1st request], [... the 2nd], ...]}
//                   | {"write": "<text>", "then": [lines]}: the text goes to the
//                     request's "path" first (downloads)
//                   | {"write": "<text>", "hold": [lines]}: both 300 ms after the
//                     next request's answer, the path's folder made again if gone}}
// In the lines, the text "$id" stands for the request's id. Ops not in the
// script are answered {"id":n,"ok":true}.

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <iostream>
#include <string>
#include <thread>
#include <chrono>

extern char **environ;

namespace {

using Json = nlohmann::ordered_json;

Json withId(const Json &line, const Json &id) {
    if (line.is_string() && line.get<std::string>() == "$id")
        return id;
    if (line.is_object()) {
        Json out = Json::object();
        for (auto it = line.begin(); it != line.end(); ++it)
            out[it.key()] = withId(it.value(), id);
        return out;
    }
    if (line.is_array()) {
        Json out = Json::array();
        for (const Json &item : line)
            out.push_back(withId(item, id));
        return out;
    }
    return line;
}

void play(const Json &lines, const Json &id) {
    if (!lines.is_array())
        return;
    for (const Json &line : lines) {
        if (line.is_string() && line.get<std::string>().rfind("sleep:", 0) == 0) {
            std::cout.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(line.get<std::string>().substr(6))));
            continue;
        }
        std::cout << (line.is_string() ? line.get<std::string>() : withId(line, id).dump()) << "\n";
    }
    std::cout.flush();
}

} // namespace

int main(int argc, char **argv) {
    std::string dir = ".";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--dir")
            dir = argv[i + 1];
    {
        std::ofstream args(dir + "/argv.txt");
        for (int i = 1; i < argc; ++i)
            args << argv[i] << "\n";
        std::ofstream env(dir + "/env.txt");
        for (char **e = environ; *e; ++e)
            env << *e << "\n";
    }
    Json script = Json::object();
    {
        std::ifstream in(dir + "/script.json");
        if (in)
            script = Json::parse(in, nullptr, false);
        if (!script.is_object())
            script = Json::object();
    }
    std::cerr << "plain log line from the helper\n" << std::flush;
    if (script.contains("hello"))
        play(script["hello"], nullptr);
    std::ofstream heard(dir + "/stdin.txt", std::ios::app);
    Json held;   // lines kept back by a {"hold": [...]} rule
    Json heldId; // the id they answer
    std::string heldPath, heldText; // a download written with them
    std::map<std::string, size_t> asked; // requests so far, by op
    std::string line;
    while (std::getline(std::cin, line)) {
        heard << line << "\n";
        heard.flush();
        const Json request = Json::parse(line, nullptr, false);
        if (!request.is_object() || !request.contains("op"))
            continue;
        const std::string op = request["op"].is_string() ? request["op"].get<std::string>() : "";
        const Json id = request.contains("id") ? request["id"] : Json();
        if (op == "seal_key")
            continue;
        const Json rule = script.contains("on") && script["on"].contains(op) ? script["on"][op] : Json();
        if (rule.is_string() && rule.get<std::string>() == "hang")
            continue;
        if (rule.is_string() && rule.get<std::string>() == "exit")
            return 3;
        if (rule.is_string() && rule.get<std::string>() == "echo") {
            Json answer = Json::object();
            answer["id"] = id;
            answer["ok"] = true;
            answer["result"] = request;
            std::cout << answer.dump() << "\n" << std::flush;
            continue;
        }
        if (rule.is_object() && rule.contains("write") && rule.contains("hold") && request.contains("path")) {
            held = rule["hold"];
            heldId = id;
            heldPath = request["path"].get<std::string>();
            heldText = rule["write"].get<std::string>();
            continue;
        }
        if (rule.is_object() && rule.contains("write") && request.contains("path")) {
            std::ofstream(request["path"].get<std::string>(), std::ios::binary) << rule["write"].get<std::string>();
            if (rule.contains("then"))
                play(rule["then"], id);
            else
                std::cout << Json{{"id", id}, {"ok", true}}.dump() << "\n" << std::flush;
            continue;
        }
        if (rule.is_object() && rule.contains("each")) {
            const size_t nth = asked[op]++;
            if (nth < rule["each"].size())
                play(rule["each"][nth], id);
            else
                std::cout << Json{{"id", id}, {"ok", true}}.dump() << "\n" << std::flush;
            continue;
        }
        if (rule.is_object() && rule.contains("hold")) {
            held = rule["hold"];
            heldId = id;
            continue;
        }
        if (rule.is_array()) {
            play(rule, id);
        } else {
            Json answer = Json::object();
            answer["id"] = id;
            answer["ok"] = true;
            std::cout << answer.dump() << "\n" << std::flush;
        }
        // What was held back comes after the next answer.
        if (!held.is_null()) {
            if (!heldPath.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::error_code ignored;
                std::filesystem::create_directories(std::filesystem::path(heldPath).parent_path(), ignored);
                std::ofstream(heldPath, std::ios::binary) << heldText;
                heldPath.clear();
            }
            play(held, heldId);
            held = Json();
        }
    }
    return 0;
}
