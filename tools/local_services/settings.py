"""The deployment settings files the app reads with --settings, pointing it at the running stack:
one for the desktop, which sends mail over SMTP, and one for the web build, which sends it through
the relay and holds no account, no CA file (a browser trusts its own) and no mail server.

Same keys as content/settings.json. The app's loader refuses keys it does not know, so keep this
table in step with engine/platform/settings.cpp. The mail password never goes in here: the app gets
it from ZORBEL_MAIL_PASSWORD.
"""


def deployment_settings(stack):
    return {
        "crossPromotionFeedUrl": stack.urls["feedBase"],
        "serverTimeUrl": stack.urls["serverTime"],
        "analyticsUrl": stack.urls["analytics"],
        "caFile": stack.ca,
        "mail": {
            "host": stack.mail["host"],
            "port": stack.mail["port"],
            "username": stack.mail["username"],
            "from": stack.mail["from"],
            "feedbackTo": stack.mail["feedbackTo"],
        },
        "analyticsKey": stack.analytics_key,
        "crashReportDsn": stack.crash["dsn"],
        "visitorCounterUrl": stack.urls["visitorCounter"],
        "telemetryEnabled": True,
    }


def web_deployment_settings(stack):
    doc = deployment_settings(stack)
    del doc["caFile"]
    doc["mail"] = {"relayUrl": stack.urls["mailRelay"], "from": stack.mail["from"],
                   "feedbackTo": stack.mail["feedbackTo"]}
    return doc
