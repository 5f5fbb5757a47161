// Test helper: what a browser posts back from a page of the gateway. It reads
// the first FORM of a page as a browser reads it (text, hidden and password
// inputs with their values, a pulldown's selected option or else its first,
// an option without VALUE sending its text with the blanks around it
// stripped; radio buttons, check boxes and buttons are left to the test),
// and codes the fields as an application/x-www-form-urlencoded body. Enough
// for the pages our commands write, not a general HTML reader.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace browser_form {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The character references a page writes in values: &amp; &lt; &gt; &quot;.
inline std::string unescape(const std::string& s) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool done = false;
    for (const auto& [name, c] : kEntities) {
      const std::string n = name;
      if (s.compare(i, n.size(), n) == 0) {
        out += c;
        i += n.size();
        done = true;
        break;
      }
    }
    if (!done) out += s[i++];
  }
  return out;
}

// The attributes of a tag's text between "<NAME" and ">": names in lower
// case, values unquoted and unescaped.
inline std::vector<std::pair<std::string, std::string>> attributes(const std::string& tag) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;  // the name
  while (i < tag.size()) {
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    size_t start = i;
    while (i < tag.size() && tag[i] != '=' && !std::isspace(static_cast<unsigned char>(tag[i])))
      ++i;
    if (i == start) break;
    std::string name = lower(tag.substr(start, i - start));
    std::string value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char q = tag[i++];
        const size_t end = tag.find(q, i);
        value = tag.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? tag.size() : end + 1;
      } else {
        start = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        value = tag.substr(start, i - start);
      }
    }
    out.emplace_back(name, unescape(value));
  }
  return out;
}

inline std::string attribute(const std::vector<std::pair<std::string, std::string>>& attrs,
                             const std::string& name, bool* present = nullptr) {
  for (const auto& [n, v] : attrs) {
    if (n == name) {
      if (present != nullptr) *present = true;
      return v;
    }
  }
  if (present != nullptr) *present = false;
  return "";
}

inline std::string strip(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// The fields of the page's first FORM, in page order.
inline Fields fields(const std::string& page) {
  Fields out;
  const std::string up = [&] {
    std::string u = page;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }();
  const size_t form = up.find("<FORM");
  if (form == std::string::npos) return out;
  const size_t form_end = up.find("</FORM", form);
  const size_t end = form_end == std::string::npos ? page.size() : form_end;
  size_t at = form;
  while ((at = page.find('<', at + 1)) != std::string::npos && at < end) {
    const size_t close = page.find('>', at);
    if (close == std::string::npos || close > end) break;
    const std::string tag = page.substr(at + 1, close - at - 1);
    const std::string kind = lower(tag.substr(0, tag.find_first_of(" \t\n>")));
    const auto attrs = attributes(tag);
    const std::string name = attribute(attrs, "name");
    if (kind == "input" && !name.empty()) {
      const std::string type = lower(attribute(attrs, "type"));
      if (type.empty() || type == "text" || type == "hidden" || type == "password")
        out.emplace_back(name, attribute(attrs, "value"));
    } else if (kind == "select" && !name.empty()) {
      const size_t select_end = up.find("</SELECT", close);
      std::string first, chosen;
      bool have_first = false, have_chosen = false;
      size_t o = close;
      while ((o = up.find("<OPTION", o + 1)) != std::string::npos && o < select_end) {
        const size_t oc = page.find('>', o);
        const auto oattrs = attributes(page.substr(o + 1, oc - o - 1));
        bool has_value = false;
        std::string value = attribute(oattrs, "value", &has_value);
        if (!has_value) {
          const size_t next = page.find('<', oc + 1);
          value = strip(unescape(page.substr(oc + 1, next - oc - 1)));
        }
        bool selected = false;
        attribute(oattrs, "selected", &selected);
        if (!have_first) {
          first = value;
          have_first = true;
        }
        if (selected && !have_chosen) {
          chosen = value;
          have_chosen = true;
        }
      }
      if (have_chosen)
        out.emplace_back(name, chosen);
      else if (have_first)
        out.emplace_back(name, first);
      at = select_end == std::string::npos ? end : select_end;
    }
  }
  return out;
}

// Sets the first field of the name to the value, or appends it.
inline void set(Fields* f, const std::string& name, const std::string& value) {
  for (auto& [n, v] : *f) {
    if (n == name) {
      v = value;
      return;
    }
  }
  f->emplace_back(name, value);
}

inline std::string value(const Fields& f, const std::string& name) {
  for (const auto& [n, v] : f)
    if (n == name) return v;
  return "";
}

// One name or value coded for a form body.
inline std::string encode(const std::string& s) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

inline std::string body(const Fields& f) {
  std::string out;
  for (const auto& [n, v] : f) {
    if (!out.empty()) out += '&';
    out += encode(n) + '=' + encode(v);
  }
  return out;
}

}  // namespace browser_form
