// Ke.js, rewritten on each language change, names the background picture.
if (typeof curbgpath !== "undefined")
    document.body.style.backgroundImage = "url(" + curbgpath + ")";
