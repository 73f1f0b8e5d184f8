#!/usr/bin/python3
"""The wake page in headless Chromium, driven by Selenium.

Run by page_e2e.sh inside a private network namespace, against a running
qitong-wold: logs in (a wrong token first), reads each host's state, wakes
one host by keyboard (Esc in the confirmation first, which must send
nothing), waits for the page to say it came up, switches the language, and
checks that the page breaks none of its own rules: no CSP violation, no
request leaving the origin, a name for every control, a working log-out.
Prints "ok: ..."/"FAIL: ..." lines; exits 0 when all passed, 1 when any
failed, 77 when Chromium cannot start here.
"""

import argparse
import json
import re
import subprocess
import sys
import time

try:
    from selenium import webdriver
    from selenium.common.exceptions import (TimeoutException,
                                            WebDriverException)
    from selenium.webdriver.chrome.service import Service as ChromeService
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError as error:
    print(f"SKIPPED: no Selenium for {sys.executable}: {error}")
    sys.exit(77)

failures = 0
checks = 0


def ok(text):
    global checks
    checks += 1
    print(f"ok: {text}", flush=True)


def fail(text):
    global failures
    failures += 1
    print(f"FAIL: {text}", file=sys.stderr, flush=True)


def check(condition, text, detail=""):
    if condition:
        ok(text)
    else:
        fail(f"{text}{': ' + detail if detail else ''}")
    return condition


def start_browser(args, accept_language, profile, insecure_certs=False):
    options = webdriver.ChromeOptions()
    options.binary_location = args.chromium
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu",
                 "--disable-dev-shm-usage", "--no-first-run",
                 "--disable-background-networking", "--disable-sync",
                 "--disable-component-update", "--disable-extensions",
                 "--disable-default-apps", "--metrics-recording-only",
                 f"--user-data-dir={profile}",
                 f"--lang={accept_language.split(',')[0]}",
                 "--window-size=390,844"):
        options.add_argument(flag)
    options.add_experimental_option(
        "prefs", {"intl.accept_languages": accept_language})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    if insecure_certs:  # the test's own self-signed certificate
        options.set_capability("acceptInsecureCerts", True)
    service = ChromeService(executable_path=args.chromedriver,
                            log_path=args.driver_log)
    try:
        driver = webdriver.Chrome(options=options, service=service)
    except WebDriverException as error:
        first = str(error).strip().splitlines()[0] if str(error) else ""
        print(f"SKIPPED: Chromium does not start here: {first}")
        sys.exit(77)
    # A phone: 390 x 844 CSS pixels at twice the density, touch.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                           {"enabled": True})
    return driver


def visible(driver, element_id):
    return driver.find_element(By.ID, element_id).is_displayed()


def wait(driver, seconds, what, condition):
    try:
        return WebDriverWait(driver, seconds, poll_frequency=0.1).until(
            lambda d: condition(d))
    except TimeoutException:
        fail(f"{what}: not within {seconds} s")
        return None


def host_row(driver, name):
    for row in driver.find_elements(By.CSS_SELECTOR, "#groups .host"):
        if row.find_element(By.CSS_SELECTOR, ".host-name").text == name:
            return row
    return None


def row_text(driver, name, selector):
    row = host_row(driver, name)
    if row is None:
        return None
    element = row.find_element(By.CSS_SELECTOR, selector)
    return element.text if element.is_displayed() else ""


def active_id(driver):
    return driver.execute_script(
        "return document.activeElement && document.activeElement.id")


def console_problems(driver):
    """Messages of the page's console that say a rule was broken."""
    problems = []
    for entry in driver.get_log("browser"):
        message = entry.get("message", "")
        if ("Content Security Policy" in message or
                entry.get("level") == "SEVERE" and
                "favicon" not in message and
                # The refused log-in and the session check are the API
                # answering 401 as it should.
                not re.search(r"/api/v1/(session|hosts) .* 401", message)):
            problems.append(message)
    return problems


def check_cookie(driver, url):
    """The session cookie as the browser keeps it: out of the script's
    reach, never sent by another site, over TLS only when TLS is used."""
    cookies = [c for c in driver.get_cookies()
               if c.get("name") == "qitong_session"]
    if not check(len(cookies) == 1, f"one session cookie ({url})",
                 repr(driver.get_cookies())):
        return
    cookie = cookies[0]
    tls = url.startswith("https:")
    check(cookie.get("httpOnly") is True and
          cookie.get("sameSite") == "Strict" and
          cookie.get("secure") is tls,
          f"it is HttpOnly, SameSite=Strict{', Secure' if tls else ''}",
          repr(cookie))
    check(driver.execute_script("return document.cookie") == "",
          "the page's script cannot read it")


def over_tls(args):
    """The page over HTTPS with a certificate of its own: log in, the
    hosts, a Secure cookie, nothing blocked."""
    driver = start_browser(args, "en-US,en", args.profile + "-tls",
                           insecure_certs=True)
    try:
        driver.get(args.tls_url)
        wait(driver, 10, "the login form over TLS",
             lambda d: visible(d, "login"))
        driver.find_element(By.ID, "token").send_keys(args.token + Keys.ENTER)
        if wait(driver, 10, "the hosts over TLS",
                lambda d: visible(d, "hosts") and
                host_row(d, args.wake) is not None):
            ok("logged in over TLS")
        check_cookie(driver, args.tls_url)
        wait(driver, 10, "the live event stream over TLS",
             lambda d: d.find_element(By.ID, "live").text == "Live")
        problems = console_problems(driver)
        check(not problems, "nothing blocked over TLS",
              json.dumps(problems, ensure_ascii=False))
    finally:
        driver.quit()


def open_network(args):
    """From an --open-network address: the hosts at once, no log-in and
    nothing to log out of, and a wake works."""
    driver = start_browser(args, "en-US,en", args.profile + "-open")
    try:
        driver.get(args.open_url)
        if wait(driver, 10, "the hosts without a token",
                lambda d: visible(d, "hosts") and
                host_row(d, args.wake) is not None):
            ok("an open network sees the hosts without logging in")
        check(not visible(driver, "login") and not visible(driver, "logout"),
              "no log-in form and no log-out button there")
        button = host_row(driver, args.wake).find_element(By.CSS_SELECTOR,
                                                          ".wake-host")
        button.click()
        wait(driver, 5, "the confirmation",
             lambda d: d.find_element(By.ID, "confirm").is_displayed())
        driver.find_element(By.ID, "confirm-wake").click()
        final = re.compile(r"^(already up|up after \d+ s)$")
        result = wait(driver, 30, "the wake's result on the open network",
                      lambda d: final.match(
                          row_text(d, args.wake, ".host-result") or "") and
                      row_text(d, args.wake, ".host-result"))
        if result:
            ok(f"and wakes without a token: {result}")
    finally:
        driver.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--token", required=True)
    parser.add_argument("--expect", action="append", default=[],
                        metavar="NAME=STATE")
    parser.add_argument("--wake", required=True, metavar="NAME")
    parser.add_argument("--group", required=True, metavar="GROUP",
                        help="the group of --wake")
    parser.add_argument("--open-url",
                        help="the same service, the browser in its "
                        "--open-network")
    parser.add_argument("--tls-url",
                        help="the same service over HTTPS, self-signed")
    parser.add_argument("--viewer-token",
                        help="a read-only token for the same hosts")
    parser.add_argument("--remove-viewer", metavar="COMMAND",
                        help="a shell command that removes that token")
    parser.add_argument("--shot", required=True)
    parser.add_argument("--profile", required=True)
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    parser.add_argument("--driver-log", default="/dev/null")
    args = parser.parse_args()
    expected = dict(item.split("=", 1) for item in args.expect)

    driver = start_browser(args, "en-US,en", args.profile)
    try:
        run(driver, args, expected)
    finally:
        driver.quit()
    if args.tls_url:
        over_tls(args)
    if args.open_url:
        open_network(args)
    # A browser that asks for Chinese first gets it from the start.
    driver = start_browser(args, "zh-CN,zh;q=0.9,en;q=0.8",
                           args.profile + "-zh")
    try:
        driver.get(args.url)
        wait(driver, 10, "the login form", lambda d: visible(d, "login"))
        check(driver.find_element(By.TAG_NAME, "html").get_attribute("lang")
              == "zh-CN" and
              driver.find_element(By.CSS_SELECTOR, "#login h2").text == "登录",
              "Chinese from Accept-Language")
    finally:
        driver.quit()
    print(f"page_e2e.py: {checks} passed, {failures} failed")
    return 1 if failures else 0


def run(driver, args, expected):
    driver.get(args.url)
    # Nothing yet: the page asks for the hosts, is refused, shows the login.
    if wait(driver, 10, "the login form", lambda d: visible(d, "login")):
        ok("the login form, without a session")
    check(not visible(driver, "hosts"), "no hosts before logging in")
    check(active_id(driver) == "token", "the token field has the focus",
          f"focus on {active_id(driver)!r}")
    check(driver.find_element(By.TAG_NAME, "html").get_attribute("lang")
          == "en", "English from Accept-Language")

    token = driver.find_element(By.ID, "token")
    token.send_keys("not-" + args.token + Keys.ENTER)
    error = wait(driver, 10, "the refusal of a wrong token",
                 lambda d: d.find_element(By.ID, "login-error").text)
    check(error == "This token is not accepted.", "a wrong token is refused",
          repr(error))
    check(token.get_attribute("aria-invalid") == "true",
          "the refused field is marked invalid for screen readers")

    token.clear()
    token.send_keys(args.token + Keys.ENTER)
    if not wait(driver, 10, "the hosts after logging in",
                lambda d: visible(d, "hosts")):
        return
    ok("logged in with the token")
    check(not visible(driver, "login"), "the login form is gone")
    check(visible(driver, "logout"), "a log-out button")
    check(token.get_attribute("value") == "", "the token field is emptied")
    check_cookie(driver, args.url)

    names = [e.text for e in
             driver.find_elements(By.CSS_SELECTOR, "#groups .host-name")]
    check(sorted(names) == sorted(expected), "every host the token may see",
          f"{names}, want {sorted(expected)}")
    words = {"up": "up", "down": "down", "unknown": "unknown"}
    for name, state in expected.items():
        got = wait(driver, 40, f"{name}'s state",
                   lambda d: (row_text(d, name, ".host-state") or "")
                   .startswith(words[state]) and
                   row_text(d, name, ".host-state"))
        if got:
            ok(f"{name} shows {state} ({got})")
    group = None
    for section in driver.find_elements(By.CSS_SELECTOR, "#groups .group"):
        if section.find_element(By.CSS_SELECTOR, ".group-name").text == \
                args.group:
            group = section
    check(group is not None and host_row(driver, args.wake) is not None and
          args.wake in group.text, f"{args.wake} under its group {args.group}")
    if wait(driver, 10, "the live event stream",
            lambda d: d.find_element(By.ID, "live").text == "Live"):
        ok("the event stream is open")

    # Every control has a name a screen reader can say.
    unnamed = [f"{e.tag_name}#{e.get_attribute('id')}.{e.get_attribute('class')}"
               for e in driver.find_elements(By.CSS_SELECTOR, "button, input")
               if e.is_displayed() and not e.accessible_name.strip()]
    check(not unnamed, "every visible control has an accessible name",
          ", ".join(unnamed))
    button = host_row(driver, args.wake).find_element(By.CSS_SELECTOR,
                                                      ".wake-host")
    check(button.accessible_name == f"Wake {args.wake}",
          "the wake button names its host", repr(button.accessible_name))

    # By keyboard: Tab from the top of the page reaches the host's button
    # through every control before it, each with a visible focus ring;
    # Enter opens the confirmation, Esc closes it and nothing is sent.
    driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
    path = []
    for _ in range(40):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        focused = driver.switch_to.active_element
        path.append(focused.accessible_name)
        if focused == button:
            break
    check(driver.switch_to.active_element == button,
          "Tab reaches the wake button", " → ".join(path))
    outline = driver.execute_script(
        "return getComputedStyle(document.activeElement).outlineStyle")
    check(outline not in ("none", ""), "the focused button shows it",
          repr(outline))
    driver.switch_to.active_element.send_keys(Keys.ENTER)
    dialog = driver.find_element(By.ID, "confirm")
    if wait(driver, 5, "the confirmation", lambda d: dialog.is_displayed()):
        ok("Enter on the wake button asks first")
    check(driver.find_element(By.ID, "confirm-text").text ==
          f"Wake {args.wake}?", "the confirmation names the host")
    check(active_id(driver) in ("confirm-cancel", "confirm-wake"),
          "the focus moves into the confirmation",
          f"focus on {active_id(driver)!r}")
    driver.switch_to.active_element.send_keys(Keys.ESCAPE)
    wait(driver, 5, "the confirmation to close on Esc",
         lambda d: not dialog.is_displayed())
    time.sleep(1)  # what a wrongly sent wake would take to show
    check(row_text(driver, args.wake, ".host-result") == "",
          "Esc wakes nothing", row_text(driver, args.wake, ".host-result"))
    check(driver.switch_to.active_element == button,
          "the focus is back on the wake button",
          f"focus on {active_id(driver)!r}")

    button.send_keys(Keys.ENTER)
    wait(driver, 5, "the confirmation again", lambda d: dialog.is_displayed())
    wake_button = driver.find_element(By.ID, "confirm-wake")
    started = time.monotonic()
    wake_button.send_keys(Keys.ENTER)
    pattern = re.compile(r"^up after (\d+) s$")
    seen = set()

    def came_up(d):
        text = row_text(d, args.wake, ".host-result")
        if text:
            seen.add(text)
        return text and pattern.match(text) and text
    result = wait(driver, 60, "the page to say the host came up", came_up)
    took = time.monotonic() - started
    if result:
        after = int(pattern.match(result).group(1))
        ok(f"the result: {result}")
        check(after <= took + 1, "the time it took is plausible",
              f"{after} s said, {took:.1f} s seen")
    check(seen & {"sending…", "sent, waiting for it to come up…"},
          "the page said it was sending before the host answered",
          f"seen {sorted(seen)}")
    state = wait(driver, 20, "the host's state to turn up",
                 lambda d: (row_text(d, args.wake, ".host-state") or "")
                 .startswith("up") and row_text(d, args.wake, ".host-state"))
    if state:
        ok(f"the live state follows: {state}")
    announced = driver.find_element(By.ID, "announce").get_attribute(
        "textContent")
    check(announced == f"{args.wake}: {result}",
          "the result is announced to screen readers", repr(announced))

    # The other language, with the result in it: the screenshot.
    driver.find_element(By.ID, "language").click()
    check(driver.find_element(By.ID, "title").text == "远程开机",
          "the switch turns the page Chinese")
    check(driver.find_element(By.TAG_NAME, "html").get_attribute("lang")
          == "zh-CN", "and says so to screen readers")
    zh = row_text(driver, args.wake, ".host-result")
    check(result and zh == f"{pattern.match(result).group(1)} 秒后已开机",
          "the result in Chinese", repr(zh))
    check(driver.find_element(By.ID, "language").text == "English",
          "the switch now offers English")
    driver.save_screenshot(args.shot)
    ok(f"a phone-sized screenshot in {args.shot}")
    driver.find_element(By.ID, "language").click()
    check(driver.find_element(By.ID, "title").text == "Wake",
          "and back to English")

    # Dark when the system is: the same page on a dark background.
    def background():
        return driver.execute_script(
            "return getComputedStyle(document.body).backgroundColor")

    def luminance(color):
        r, g, b = (int(x) for x in re.findall(r"\d+", color)[:3])
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    light = background()
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    dark = background()
    check(luminance(light) > 200 and luminance(dark) < 50,
          "light and dark follow the system", f"{light}, then {dark}")
    time.sleep(0.5)  # the buttons' colour transition
    driver.save_screenshot(re.sub(r"(\.png)?$", "-dark.png", args.shot, 1))
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "prefers-color-scheme", "value": "light"}]})

    # The whole group, by pointer this time: every host of it gets its
    # own result.
    members = [e.text for e in group.find_elements(By.CSS_SELECTOR,
                                                   ".host-name")]
    for name in members:  # the results of before, to tell the new ones
        driver.execute_script(
            "arguments[0].hidden = true; arguments[0].textContent = ''",
            host_row(driver, name).find_element(By.CSS_SELECTOR,
                                                ".host-result"))
    group.find_element(By.CSS_SELECTOR, ".wake-group").click()
    wait(driver, 5, "the group's confirmation", lambda d: dialog.is_displayed())
    check(driver.find_element(By.ID, "confirm-text").text ==
          f"Wake the {len(members)} hosts of {args.group}?",
          "the confirmation names the group and counts its hosts")
    wake_button.click()
    final = re.compile(r"^(already up|up after \d+ s|sent; not up yet)$")
    results = wait(driver, 60, "a result for every host of the group",
                   lambda d: all(final.match(row_text(d, n, ".host-result")
                                             or "") for n in members) and
                   {n: row_text(d, n, ".host-result") for n in members})
    if results:
        ok(f"the group's results: {results}")

    # Every result follows the language, and the choice outlives a reload.
    driver.find_element(By.ID, "language").click()
    for name, english in (results or {}).items():
        up = re.fullmatch(r"up after (\d+) s", english)
        want = (f"{up.group(1)} 秒后已开机" if up else
                {"already up": "已在线", "sent; not up yet": "已发送，尚未开机"}
                [english])
        got = row_text(driver, name, ".host-result")
        check(got == want, f"{name}'s result in Chinese", repr(got))
    driver.refresh()
    wait(driver, 10, "the hosts after a reload", lambda d: visible(d, "hosts"))
    check(driver.find_element(By.ID, "title").text == "远程开机",
          "the language chosen is kept")
    driver.find_element(By.ID, "language").click()

    # Every request stayed on the page's own origin, and nothing broke
    # the CSP.
    origin = driver.execute_script("return location.origin")
    elsewhere = [u for u in driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)")
        if not u.startswith(origin + "/")]
    check(not elsewhere, "no request leaves the origin", ", ".join(elsewhere))
    # Without the header the check above proves nothing.
    policy = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        Promise.all(["/", "/app.js"].map(u => fetch(u).then(
            r => r.headers.get("Content-Security-Policy"))))
          .then(done, e => done(String(e)));""")
    check(policy == ["default-src 'self'"] * 2,
          "the page and its script come with the CSP", repr(policy))
    problems = console_problems(driver)
    check(not problems, "no CSP violation or error in the console",
          json.dumps(problems, ensure_ascii=False))

    # Logging out ends the session for the service too: after a reload
    # the page asks for a token again.
    driver.find_element(By.ID, "logout").click()
    if wait(driver, 10, "the login after logging out",
            lambda d: visible(d, "login")):
        ok("logged out")
    driver.refresh()
    if wait(driver, 10, "the login after a reload",
            lambda d: visible(d, "login")):
        ok("the session is gone after a reload")
    if args.viewer_token:
        read_only(driver, args)


def read_only(driver, args):
    """A read-only token sees the hosts and is told it may not wake; its
    removal ends the page's session within seconds."""
    token = driver.find_element(By.ID, "token")
    token.send_keys(args.viewer_token + Keys.ENTER)
    if not wait(driver, 10, "the hosts for the read-only token",
                lambda d: visible(d, "hosts")):
        return
    row = host_row(driver, args.wake)
    row.find_element(By.CSS_SELECTOR, ".wake-host").click()
    wait(driver, 5, "the confirmation",
         lambda d: d.find_element(By.ID, "confirm").is_displayed())
    driver.find_element(By.ID, "confirm-wake").click()
    refused = wait(driver, 10, "the refusal of a read-only wake",
                   lambda d: row_text(d, args.wake, ".host-result") not in
                   ("", "sending…") and row_text(d, args.wake, ".host-result"))
    check(refused == "you may not wake this host",
          "a read-only token's wake is refused, and the page says why",
          repr(refused))
    if not args.remove_viewer:
        return
    wait(driver, 10, "the live event stream",
         lambda d: d.find_element(By.ID, "live").text == "Live")
    subprocess.run(args.remove_viewer, shell=True, check=True)
    started = time.monotonic()
    # The service ends the token's event stream at its next reload; the
    # page's reconnection is refused, and it asks for the hosts again.
    if wait(driver, 15, "the login once the token is removed",
            lambda d: visible(d, "login")):
        ok(f"a removed token's session ends the page's "
           f"({time.monotonic() - started:.1f} s)")
        said = driver.find_element(By.ID, "login-error").text
        check(said == "Your session has ended: log in again.",
              "and says why", repr(said))


if __name__ == "__main__":
    sys.exit(main())
