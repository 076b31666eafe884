"""The cross-promotion feed: GET <base><package id>.json and the icons it lists, <base>icons/<file>.

The document is fixed for a given number of entries, so tests can compare it whole. The icons are
drawn by the content generator (promo_icons in tools/content_gen/icons.cpp): app_1 is a stopwatch,
app_2 a paw, app_3 a ball, app_4 a speech bubble, app_5 a pair of cards.
"""

import re
from pathlib import Path

from .web import Reply, json_reply, text_reply

# icon file, name, store page. One name is not ASCII, so the feed is UTF-8 in earnest.
APPS = [
    ("app_1.png", "Tug Timer", "https://play.google.com/store/apps/details?id=com.zorbel.tugtimer"),
    ("app_2.png", "Pfötchen-Tagebuch",
     "https://play.google.com/store/apps/details?id=com.zorbel.pawdiary"),
    ("app_3.png", "Fetch Quest", "https://play.google.com/store/apps/details?id=com.zorbel.fetch"),
    ("app_4.png", "Bark Buddy", "https://play.google.com/store/apps/details?id=com.zorbel.bark"),
    ("app_5.png", "Trick Cards", "https://play.google.com/store/apps/details?id=com.zorbel.tricks"),
]
BASE_PATH = "/promo/"
_ICON_NAME = re.compile(r"^[A-Za-z0-9_.-]+\.png$")


def document(base_url, count):
    return {"Items": [{"icon": f"{base_url}icons/{icon}", "link": link, "name": name}
                      for icon, name, link in APPS[:count]]}


def missing_icons(icons_dir, count):
    return [str(Path(icons_dir) / icon) for icon, _, _ in APPS[:count]
            if not (Path(icons_dir) / icon).is_file()]


class Feed:
    def __init__(self, package_id, icons_dir, count, status):
        self.package_id = package_id
        self.icons_dir = Path(icons_dir)
        self.count = count
        self.status = status  # anything but 200 makes the document fail with that status
        self.base_url = None  # known once the server listens

    def document(self):
        return document(self.base_url, self.count)

    def __call__(self, request):
        if request.method not in ("GET", "HEAD"):
            return text_reply(405, "method not allowed")
        if not request.path.startswith(BASE_PATH):
            return text_reply(404, "not found")
        name = request.path[len(BASE_PATH):]
        if name.startswith("icons/"):
            icon = name[len("icons/"):]
            path = self.icons_dir / icon
            if not _ICON_NAME.match(icon) or not path.is_file():
                return text_reply(404, "no such icon", icon=icon)
            return Reply(200, path.read_bytes(), "image/png", {"icon": icon})
        if name != f"{self.package_id}.json":
            return text_reply(404, "no feed for this package", feed=name)
        if self.status != 200:
            return text_reply(self.status, "feed unavailable", feed=name)
        return json_reply(200, self.document(), feed=name, items=self.count)
