// The page: log in, list the hosts by group with their live state, wake a
// host or a group. Everything it shows comes from texts.js.
"use strict";

(() => {
  // How long a wake asks the service to wait for the host to answer: the
  // service probes a woken host every second for as long as this.
  const WAIT_S = 120;
  const LANG_KEY = "qitong-wold.lang";
  const SESSION_KEY = "qitong-wold.session";
  // The hosts are asked again this often: the event stream carries states
  // and wakes, not hosts added to or removed from the files, nor the end
  // of a session.
  const REFRESH_MS = 30000;

  const $ = (id) => document.getElementById(id);

  let lang = pickLanguage();
  // name -> {data, el, result: {key, params} | null, busy}
  const hosts = new Map();
  // group -> {el, names, result}
  const groups = new Map();
  let layout = "";  // the groups and names shown, to redraw only on change
  let events = null;
  let live = false;
  let retryMs = 1000;
  let reloadTimer = null;

  function stored(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  function store(key, value) {
    try {
      if (value === null) {
        localStorage.removeItem(key);
      } else {
        localStorage.setItem(key, value);
      }
    } catch (e) {
      // Storage refused (private mode): the choice lasts this page only.
    }
  }

  function pickLanguage() {
    const saved = stored(LANG_KEY);
    if (saved && Object.prototype.hasOwnProperty.call(TEXTS, saved)) {
      return saved;
    }
    const wanted = navigator.languages && navigator.languages.length
                       ? navigator.languages
                       : [navigator.language || "en"];
    for (const tag of wanted) {
      const primary = String(tag).toLowerCase().split("-")[0];
      if (Object.prototype.hasOwnProperty.call(TEXTS, primary)) {
        return primary;
      }
    }
    return "en";
  }

  function t(key, params, inLang) {
    const table = TEXTS[inLang || lang];
    let text = table[key] !== undefined ? table[key] : TEXTS.en[key];
    if (text === undefined) {
      text = key;
    }
    return text.replace(/\{(\w+)\}/g, (whole, field) =>
        params && params[field] !== undefined ? String(params[field]) : whole);
  }

  function otherLanguage() {
    const names = Object.keys(TEXTS);
    return names[(names.indexOf(lang) + 1) % names.length];
  }

  function applyTexts() {
    document.documentElement.lang = t("lang_tag");
    document.title = t("title");
    for (const el of document.querySelectorAll("[data-t]")) {
      el.textContent = t(el.dataset.t);
    }
    for (const el of document.querySelectorAll("[data-t-aria]")) {
      el.setAttribute("aria-label", t(el.dataset.tAria));
    }
    // The switch speaks the language it switches to.
    const other = otherLanguage();
    const button = $("language");
    button.textContent = t("language_name", null, other);
    button.lang = t("lang_tag", null, other);
    button.setAttribute("aria-label", t("language_switch", null, other));
    for (const host of hosts.values()) {
      drawHost(host);
    }
    for (const [name, group] of groups) {
      drawGroup(name, group);
    }
    drawLive();
  }

  async function api(method, path, body) {
    const init = {method, headers: {}, credentials: "same-origin",
                  cache: "no-store"};
    if (body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    const response = await fetch(path, init);
    let data = null;
    try {
      data = await response.json();
    } catch (e) {
      data = null;  // 204, or not JSON
    }
    const after = parseInt(response.headers.get("Retry-After") || "", 10);
    return {status: response.status, data,
            retryAfter: Number.isFinite(after) ? after : null};
  }

  function errorText(answer) {
    return answer.data && typeof answer.data.error === "string"
               ? answer.data.error
               : String(answer.status);
  }

  // Views: one of loading, login and hosts at a time.
  function show(view) {
    $("loading").hidden = view !== "loading";
    $("login").hidden = view !== "login";
    $("hosts").hidden = view !== "hosts";
    $("logout").hidden = !(view === "hosts" && stored(SESSION_KEY));
  }

  function fatal(text) {
    const el = $("fatal");
    el.textContent = text;
    el.hidden = !text;
  }

  function showLogin(message) {
    stopEvents();
    clearHosts();
    store(SESSION_KEY, null);
    show("login");
    loginError(message || "");
    $("token").focus();
  }

  function loginError(text) {
    const el = $("login-error");
    el.textContent = text;
    el.hidden = !text;
    if (text) {
      $("token").setAttribute("aria-invalid", "true");
    } else {
      $("token").removeAttribute("aria-invalid");
    }
  }

  async function load() {
    clearTimeout(reloadTimer);
    let answer;
    try {
      answer = await api("GET", "/api/v1/hosts");
    } catch (e) {
      fatal(t("failed_network"));
      scheduleReload();
      return;
    }
    if (answer.status === 401) {
      fatal("");
      showLogin(stored(SESSION_KEY) ? t("session_over") : "");
      return;
    }
    if (answer.status !== 200 || !answer.data ||
        !Array.isArray(answer.data.hosts)) {
      fatal(t("service_error", {status: answer.status,
                                why: errorText(answer)}));
      scheduleReload();
      return;
    }
    fatal("");
    drawHosts(answer.data.hosts);
    show("hosts");
    reloadTimer = setTimeout(load, REFRESH_MS);
    if (!events) {
      startEvents();
    }
  }

  function scheduleReload() {
    clearTimeout(reloadTimer);
    reloadTimer = setTimeout(load, retryMs);
    retryMs = Math.min(retryMs * 2, 30000);
  }

  function clearHosts() {
    hosts.clear();
    groups.clear();
    layout = "";
    $("groups").replaceChildren();
  }

  function clone(templateId) {
    return $(templateId).content.firstElementChild.cloneNode(true);
  }

  function drawHosts(list) {
    const order = new Map();  // group -> names, in the service's order
    for (const data of list) {
      const group = String(data.group || "");
      if (!order.has(group)) {
        order.set(group, []);
      }
      order.get(group).push(String(data.name));
    }
    const newLayout = JSON.stringify([...order]);
    if (newLayout !== layout) {
      // Hosts came or went: draw anew, keeping what each host showed.
      const old = new Map(hosts);
      hosts.clear();
      groups.clear();
      const root = $("groups");
      root.replaceChildren();
      for (const [group, names] of order) {
        const el = clone("group-template");
        el.querySelector(".wake-group").addEventListener(
            "click", (e) => confirmWakeGroup(group, e.currentTarget));
        const entry = {el, names, result: null};
        groups.set(group, entry);
        root.append(el);
        for (const name of names) {
          const hostEl = clone("host-template");
          hostEl.querySelector(".wake-host").addEventListener(
              "click", (e) => confirmWakeHost(name, e.currentTarget));
          const before = old.get(name);
          hosts.set(name, {data: null, el: hostEl,
                           result: before ? before.result : null,
                           busy: before ? before.busy : false});
          el.querySelector(".host-list").append(hostEl);
        }
      }
      layout = newLayout;
    }
    for (const data of list) {
      const host = hosts.get(String(data.name));
      host.data = data;
      drawHost(host);
    }
    for (const [name, group] of groups) {
      drawGroup(name, group);
    }
    $("empty").hidden = list.length !== 0;
  }

  function drawGroup(name, group) {
    const n = group.names.length;
    group.el.querySelector(".group-name").textContent =
        t("group_heading", {group: name});
    const button = group.el.querySelector(".wake-group");
    button.textContent = t("wake_group");
    button.setAttribute("aria-label", t("wake_group_label", {group: name, n}));
    button.disabled = group.names.every((h) => hosts.get(h).busy);
  }

  function parseTime(value) {
    if (typeof value === "number") {
      return new Date(value > 1e12 ? value : value * 1000);
    }
    if (typeof value === "string" && value) {
      const ms = Date.parse(value);
      return Number.isNaN(ms) ? null : new Date(ms);
    }
    return null;
  }

  function formatRtt(ms) {
    return ms < 10 ? ms.toFixed(1) : String(Math.round(ms));
  }

  function stateText(data) {
    if (data.state === "up") {
      return typeof data.rtt_ms === "number"
                 ? t("state_up_rtt", {ms: formatRtt(data.rtt_ms)})
                 : t("state_up");
    }
    return data.state === "down" ? t("state_down") : t("state_unknown");
  }

  function drawHost(host) {
    const data = host.data;
    if (!data) {
      return;
    }
    const el = host.el;
    const state = data.state === "up" || data.state === "down"
                      ? data.state
                      : "unknown";
    el.classList.remove("up", "down", "unknown");
    el.classList.add(state);
    el.querySelector(".host-name").textContent = data.name;
    let line = stateText(data);
    const since = parseTime(data.since);
    if (since) {
      const today = new Date().toDateString() === since.toDateString();
      const format = new Intl.DateTimeFormat(
          t("lang_tag"),
          today ? {hour: "2-digit", minute: "2-digit"}
                : {dateStyle: "short", timeStyle: "short"});
      line += " · " + t("since", {time: format.format(since)});
    }
    el.querySelector(".host-state").textContent = line;
    el.querySelector(".host-detail").textContent =
        data.destination ? t("detail", {mac: data.mac,
                                        destination: data.destination})
                         : String(data.mac || "");
    const button = el.querySelector(".wake-host");
    button.textContent = t("wake");
    button.setAttribute("aria-label", t("wake_host_label", {name: data.name}));
    button.disabled = host.busy;
    const result = el.querySelector(".host-result");
    if (host.result) {
      result.textContent = t(host.result.key, host.result.params);
      result.className = "host-result " + (host.result.tone || "");
      result.hidden = false;
    } else {
      result.hidden = true;
    }
  }

  function setResult(name, key, params, tone, announce) {
    const host = hosts.get(name);
    if (!host) {
      return;
    }
    host.result = {key, params: params || {}, tone: tone || ""};
    drawHost(host);
    if (announce) {
      $("announce").textContent =
          t("announce", {name, result: t(key, params)});
    }
  }

  function setBusy(names, busy) {
    for (const name of names) {
      const host = hosts.get(name);
      if (host) {
        host.busy = busy;
        drawHost(host);
      }
    }
    for (const [name, group] of groups) {
      drawGroup(name, group);
    }
  }

  // The dialog asks first; the wake runs only on "Wake".
  function ask(text, opener, then) {
    const dialog = $("confirm");
    $("confirm-text").textContent = text;
    dialog.returnValue = "";
    dialog.addEventListener("close", () => {
      opener.focus();
      if (dialog.returnValue === "wake") {
        then();
      }
    }, {once: true});
    dialog.showModal();
  }

  function confirmWakeHost(name, opener) {
    ask(t("confirm_host", {name}), opener, () => wakeHost(name));
  }

  function confirmWakeGroup(group, opener) {
    const n = groups.get(group).names.length;
    ask(t("confirm_group", {group, n}), opener, () => wakeGroup(group));
  }

  // One host's answer, from the host's own wake or from its group's.
  // `wasUp`: the host was up when the wake left, so "up" says nothing
  // of how long it took.
  function resultOf(item, wasUp) {
    if (item.result === "up") {
      return wasUp || typeof item.after_s !== "number"
                 ? {key: "already_up", tone: "good"}
                 : {key: "up_after", params: {s: item.after_s}, tone: "good"};
    }
    if (item.result === "sent") {
      return item.up === false ? {key: "sent_not_up", tone: "warn"}
                               : {key: "sent", tone: "good"};
    }
    if (item.result === "too-soon") {
      return {key: "refused_busy", params: {s: item.retry_after_s || 2},
              tone: "warn"};
    }
    return {key: "failed", params: {why: item.error || item.result},
            tone: "bad"};
  }

  function refusal(answer, scopeKey) {
    if (answer.status === 429) {
      return {key: "refused_busy", params: {s: answer.retryAfter || 2},
              tone: "warn"};
    }
    if (answer.status === 403) {
      return {key: scopeKey, tone: "bad"};
    }
    return {key: "failed", params: {why: errorText(answer)}, tone: "bad"};
  }

  async function wake(names, path, onAnswer) {
    const wasUp = new Set(names.filter((name) => {
      const host = hosts.get(name);
      return host && host.data && host.data.state === "up";
    }));
    for (const name of names) {
      setResult(name, "sending", null, "", false);
    }
    setBusy(names, true);
    let answer;
    try {
      answer = await api("POST", path, {wait: WAIT_S});
    } catch (e) {
      answer = null;
    }
    setBusy(names, false);
    if (!answer) {
      for (const name of names) {
        setResult(name, "failed_network", null, "bad", true);
      }
      return;
    }
    if (answer.status === 401) {
      showLogin(t("session_over"));
      return;
    }
    if (answer.status === 404) {
      load();  // the host is gone from the service's files
      return;
    }
    onAnswer(answer, wasUp);
  }

  function wakeHost(name) {
    wake([name], "/api/v1/hosts/" + encodeURIComponent(name) + "/wake",
         (answer, wasUp) => {
           const r = answer.status === 200 || answer.status === 202
                         ? resultOf(answer.data || {}, wasUp.has(name))
                         : refusal(answer, "refused_scope");
           setResult(name, r.key, r.params, r.tone, true);
         });
  }

  function wakeGroup(group) {
    const names = groups.get(group).names.slice();
    wake(names, "/api/v1/groups/" + encodeURIComponent(group) + "/wake",
         (answer, wasUp) => {
           const results = answer.data && Array.isArray(answer.data.results)
                               ? answer.data.results
                               : null;
           if (answer.status === 200 && results) {
             const seen = new Set();
             for (const item of results) {
               const r = resultOf(item, wasUp.has(item.name));
               seen.add(item.name);
               setResult(String(item.name), r.key, r.params, r.tone, true);
             }
             // Hosts the caller may see but not wake get no result.
             for (const name of names) {
               if (!seen.has(name)) {
                 setResult(name, "refused_scope", null, "bad", false);
               }
             }
             return;
           }
           const r = refusal(answer, "refused_group");
           for (const name of names) {
             setResult(name, r.key, r.params, r.tone, name === names[0]);
           }
         });
  }

  // The event stream: states as they change, and every wake, whoever
  // asked for it.
  function startEvents() {
    stopEvents();
    const source = new EventSource("/api/v1/events");
    events = source;
    let opened = false;
    source.onopen = () => {
      retryMs = 1000;
      live = true;
      drawLive();
      if (opened) {
        load();  // back after a break: catch up on what was missed
      }
      opened = true;
    };
    source.onmessage = (e) => {
      let event;
      try {
        event = JSON.parse(e.data);
      } catch (err) {
        return;
      }
      onEvent(event);
    };
    source.onerror = () => {
      live = false;
      drawLive();
      if (source.readyState === EventSource.CLOSED && events === source) {
        // Refused (a session that ended) or gone: ask the hosts again,
        // which shows the login when that is why.
        events = null;
        scheduleReload();
      }
    };
  }

  function stopEvents() {
    if (events) {
      events.close();
      events = null;
    }
    live = false;
  }

  function drawLive() {
    const el = $("live");
    el.textContent = t(live ? "live_on" : "live_off");
    el.classList.toggle("off", !live);
  }

  function onEvent(event) {
    if (!event || typeof event.name !== "string") {
      return;
    }
    const host = hosts.get(event.name);
    if (!host || !host.data) {
      return;
    }
    if (event.type === "state") {
      host.data.state = event.state;
      host.data.rtt_ms = typeof event.rtt_ms === "number" ? event.rtt_ms : null;
      host.data.since = event.since !== undefined ? event.since : Date.now();
      drawHost(host);
    } else if (event.type === "wake") {
      if (host.busy) {
        // Our own wake: it has left; its answer comes when the host does.
        if (event.result === "sent") {
          setResult(event.name, "sent_waiting", null, "", false);
        }
      } else {
        const r = resultOf(event, false);
        setResult(event.name, r.key, r.params, r.tone, false);
      }
    }
  }

  async function logIn(e) {
    e.preventDefault();
    const input = $("token");
    const token = input.value.trim();
    if (!token) {
      loginError(t("login_empty"));
      input.focus();
      return;
    }
    const button = $("login-submit");
    button.disabled = true;
    button.textContent = t("login_busy");
    let answer;
    try {
      answer = await api("POST", "/api/v1/session", {token});
    } catch (err) {
      answer = null;
    }
    button.disabled = false;
    button.textContent = t("login_submit");
    if (answer && (answer.status === 204 || answer.status === 200)) {
      input.value = "";
      loginError("");
      store(SESSION_KEY, "1");
      await load();
      return;
    }
    if (!answer) {
      loginError(t("failed_network"));
    } else if (answer.status === 401) {
      loginError(t("login_bad"));
    } else if (answer.status === 429) {
      loginError(t("too_many", {s: answer.retryAfter || 60}));
    } else {
      loginError(t("service_error", {status: answer.status,
                                     why: errorText(answer)}));
    }
    input.focus();
    input.select();
  }

  async function logOut() {
    stopEvents();
    try {
      await api("DELETE", "/api/v1/session");
    } catch (e) {
      // Gone or not: the page forgets the session either way.
    }
    store(SESSION_KEY, null);
    clearHosts();
    show("loading");
    await load();  // the login, or the hosts again on an open network
  }

  function switchLanguage() {
    lang = otherLanguage();
    store(LANG_KEY, lang);
    applyTexts();
  }

  $("login").addEventListener("submit", logIn);
  $("logout").addEventListener("click", logOut);
  $("language").addEventListener("click", switchLanguage);
  applyTexts();
  show("loading");
  load();
})();
