// The feed list: reads a YouTube feed (or a search) and lists its videos,
// each with the state of its download task. The program answers through
// "taskItem" and "tasksManager"; without them (a plain browser) the list
// still shows, only the task parts stay empty.
(function () {
    "use strict";

    var PAGE_SIZE = 10;
    var FEED_BASE = "http://gdata.youtube.com/feeds/api/";
    var STATUS_TEXTS = {
        1: "Downloading",
        2: "Converting",
        3: "Waiting",
        4: "Paused",
        5: "Finished",
        0: "Stopped"
    };

    var query = {};
    var entries = [];   // {href, title, duration, thumbnail, views, row}
    var selected = null;
    var totalResults = 0;

    function bridge() { return window.tasksManager; }
    function items() { return window.taskItem; }

    function tr(index) {
        var m = bridge();
        var text = m ? m.trString("feedContentTitle", index) : "";
        return text || ["Views", "Loading....", "Failed to get video data", "Download",
                        "No eligible videos found for", "No eligible videos found"][index];
    }

    function parseQuery() {
        var result = {};
        var text = window.location.search.replace(/^\?/, "");
        if (!text)
            return result;
        var parts = text.split("&");
        for (var i = 0; i < parts.length; ++i) {
            var at = parts[i].indexOf("=");
            var key = at < 0 ? parts[i] : parts[i].substring(0, at);
            var value = at < 0 ? "" : parts[i].substring(at + 1);
            try {
                result[key] = decodeURIComponent(value.replace(/\+/g, " "));
            } catch (e) {
                result[key] = value;
            }
        }
        return result;
    }

    // "en_US" -> "US"; a feed without a country when the language has none.
    function regionCode(lang) {
        var m = /_([A-Za-z]{2})$/.exec(lang || "");
        return m ? m[1].toUpperCase() : "";
    }

    function isSearch() { return query.flag === "2"; }

    function startIndex() {
        var m = bridge();
        var index = m ? m.getFeedStartIndex() : 1;
        return index > 0 ? index : 1;
    }

    function feedAddress(start) {
        var params = "?v=2&alt=json&start-index=" + start + "&max-results=" + PAGE_SIZE;
        if (isSearch())
            return FEED_BASE + "videos" + params + "&q=" + encodeURIComponent(query.search || "");
        var type = /^[a-z_]+$/.test(query.type || "") ? query.type : "most_recent";
        var region = regionCode(query.region);
        return FEED_BASE + "standardfeeds/" + (region ? region + "/" : "") + type + params;
    }

    function text(node) { return node && node.$t !== undefined ? String(node.$t) : ""; }

    // Only web addresses of the feed are offered for download.
    function webAddress(href) { return /^https?:\/\//i.test(href || "") ? href : ""; }

    function entryOf(raw) {
        var group = raw["media$group"] || {};
        var id = text(group["yt$videoid"]);
        var href = "";
        if (/^[A-Za-z0-9_-]+$/.test(id))
            href = "http://www.youtube.com/watch?v=" + id;
        var links = raw.link || [];
        for (var i = 0; !href && i < links.length; ++i) {
            if (links[i].rel === "alternate")
                href = webAddress(links[i].href);
        }
        var thumbs = group["media$thumbnail"] || [];
        var duration = group["yt$duration"] ? parseInt(group["yt$duration"].seconds, 10) || 0 : 0;
        var stats = raw["yt$statistics"] || {};
        return {
            href: href,
            title: text(raw.title) || text(group["media$title"]),
            duration: duration,
            thumbnail: thumbs.length ? webAddress(thumbs[0].url) : "",
            views: parseInt(stats.viewCount, 10) || 0
        };
    }

    function durationText(seconds) {
        var h = Math.floor(seconds / 3600), m = Math.floor(seconds / 60) % 60, s = seconds % 60;
        var two = function (n) { return (n < 10 ? "0" : "") + n; };
        return (h ? h + ":" + two(m) : m) + ":" + two(s);
    }

    function setStatus(message) {
        var node = document.getElementById("status");
        node.textContent = message;
        node.style.display = message ? "block" : "none";
    }

    function select(entry) {
        if (selected && selected.row)
            selected.row.className = "entry";
        selected = entry;
        if (entry && entry.row)
            entry.row.className = "entry selected";
        var m = bridge();
        if (m)
            m.selectFeed(entry ? entry.href : "");
    }

    function download(entry) {
        var m = bridge();
        if (m && entry.href)
            m.createTasks([entry.href]);
    }

    // The task line of one entry: a Download link while no task exists,
    // else the task's state.
    function showTask(entry) {
        var cell = entry.taskCell;
        cell.textContent = "";
        var m = bridge(), t = items();
        var id = m ? m.find(entry.href) : "";
        var num = id && t ? t.getStatusNum(id) : -1;
        entry.taskId = id;
        entry.statusNum = num;
        cell.className = "task";
        if (num < 0) {
            var link = document.createElement("span");
            link.className = "download";
            link.textContent = tr(3);
            link.onclick = function (event) { event.stopPropagation(); download(entry); };
            cell.appendChild(link);
        } else if (num === 6) {
            cell.className = "task failed";
            cell.textContent = m.trString("errorDesc", 1001);
        } else {
            cell.textContent = STATUS_TEXTS[num] || "";
        }
        cell.setAttribute("data-status", String(num));
    }

    function render() {
        var list = document.getElementById("list");
        list.innerHTML = "";
        for (var i = 0; i < entries.length; ++i) {
            var entry = entries[i];
            var row = document.createElement("li");
            row.className = "entry";
            row.setAttribute("data-href", entry.href);
            var img = document.createElement("img");
            img.className = "thumb";
            // A thumbnail that does not come leaves the grey box, not a broken image.
            img.onerror = function () { this.style.visibility = "hidden"; };
            if (entry.thumbnail)
                img.src = entry.thumbnail;
            row.appendChild(img);
            var title = document.createElement("div");
            title.className = "title";
            title.textContent = entry.title;
            row.appendChild(title);
            var meta = document.createElement("div");
            meta.className = "meta";
            meta.textContent = durationText(entry.duration) + "  " + tr(0) + ": " + entry.views;
            row.appendChild(meta);
            entry.taskCell = document.createElement("div");
            row.appendChild(entry.taskCell);
            entry.row = row;
            (function (e) {
                row.onmousedown = function () { select(e); };
                row.ondblclick = function () { download(e); };
            })(entry);
            list.appendChild(row);
            showTask(entry);
        }
        updatePager();
    }

    function updatePager() {
        var start = startIndex();
        document.getElementById("prev").className = start > 1 ? "prev" : "prev hidden";
        var more = start - 1 + entries.length < totalResults;
        document.getElementById("next").className = more ? "next" : "next hidden";
        document.getElementById("range").textContent =
            entries.length ? start + " - " + (start + entries.length - 1) : "";
    }

    function publish() {
        var m = bridge();
        if (!m)
            return;
        var hrefs = [], durations = [], thumbs = [], titles = [];
        for (var i = 0; i < entries.length; ++i) {
            hrefs.push(entries[i].href);
            durations.push(String(entries[i].duration));
            thumbs.push(entries[i].thumbnail);
            titles.push(entries[i].title);
        }
        m.setFeedHrefList(hrefs, durations, thumbs, titles);
    }

    function showEmpty() {
        if (isSearch() && query.search)
            setStatus(tr(4) + " \"" + query.search + "\"");
        else
            setStatus(tr(5));
    }

    function loaded(json) {
        var feed = json && json.feed ? json.feed : null;
        if (!feed) {
            failed();
            return;
        }
        var raw = feed.entry || [];
        entries = [];
        for (var i = 0; i < raw.length; ++i) {
            var entry = entryOf(raw[i]);
            if (entry.href)
                entries.push(entry);
        }
        totalResults = parseInt(text(feed["openSearch$totalResults"]), 10) || entries.length;
        selected = null;
        if (entries.length)
            setStatus("");
        else
            showEmpty();
        render();
        publish();
    }

    function failed() {
        entries = [];
        totalResults = 0;
        render();
        setStatus(tr(2));
        publish();
    }

    function load() {
        setStatus(tr(1));
        var request = new XMLHttpRequest();
        request.open("GET", feedAddress(startIndex()), true);
        request.onreadystatechange = function () {
            if (request.readyState !== 4)
                return;
            if (request.status !== 200) {
                failed();
                return;
            }
            var json = null;
            try {
                json = JSON.parse(request.responseText);
            } catch (e) {
                json = null;
            }
            loaded(json);
        };
        request.send(null);
    }

    function page(step) {
        var m = bridge();
        var next = startIndex() + step * PAGE_SIZE;
        if (next < 1 || !m)
            return;
        m.setFeedStartIndex(next);
        load();
    }

    function refreshTasks() {
        for (var i = 0; i < entries.length; ++i)
            showTask(entries[i]);
    }

    function connectBridge() {
        var m = bridge();
        if (!m)
            return;
        m.dataChanged.connect(function (id) {
            for (var i = 0; i < entries.length; ++i) {
                if (entries[i].taskId === id)
                    showTask(entries[i]);
            }
        });
        m.appendItem.connect(refreshTasks);
        m.removeItem.connect(refreshTasks);
        m.languageChanged.connect(function () {
            render();
            if (!entries.length)
                showEmpty();
        });
    }

    window.feedPage = {
        entries: function () { return entries; },
        select: function (index) { select(entries[index] || null); },
        download: function (index) { if (entries[index]) download(entries[index]); },
        next: function () { page(1); },
        previous: function () { page(-1); },
        reload: load
    };

    window.addEventListener("load", function () {
        query = parseQuery();
        document.getElementById("prev").onclick = function (event) { event.preventDefault(); page(-1); };
        document.getElementById("next").onclick = function (event) { event.preventDefault(); page(1); };
        connectBridge();
        load();
    }, false);
})();
